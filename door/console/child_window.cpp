// Child output inside its window.
#include "door/console/child_window.h"

namespace jolto {

void WriteChildOutput(VirtualScreen& screen, std::string_view bytes, const ChildWindow& window) {
  const ScreenWindow wanted{window.left, window.top, window.right, window.bottom};
  if (!(screen.window() == wanted)) {
    screen.Window(window.left, window.top, window.right, window.bottom);
  }
  const ScreenWindow& w = screen.window();
  // The cursor goes to the left edge first, since LF alone ends a line here. LineFeed gets the
  // child's colour so that a row scrolled in at the bottom is blank in that colour.
  auto next_row = [&] {
    screen.GotoXY(1, screen.WhereY());
    screen.LineFeed(window.attr);
  };
  for (char byte : bytes) {
    const auto c = static_cast<uint8_t>(byte);
    switch (c) {
      case 7:
        break;
      case 8:
        if (screen.WhereX() > 1) {
          screen.GotoXY(screen.WhereX() - 1, screen.WhereY());
          screen.PutCell(screen.CursorColumn(), screen.CursorRow(), {' ', window.attr});
        }
        break;
      case 9: {
        // Stops are columns 9, 17 and so on: from 8 the next is 9, from 9 it is 17. From 75 it is
        // 81, past an 80-column window, so the next row starts instead.
        const int next = (screen.WhereX() - 1) / 8 * 8 + 8 + 1;
        if (next > w.width()) {
          next_row();
        } else {
          screen.GotoXY(next, screen.WhereY());
        }
        break;
      }
      case 10:
        next_row();
        break;
      case 13:
        screen.GotoXY(1, screen.WhereY());
        break;
      default:
        screen.PutCell(screen.CursorColumn(), screen.CursorRow(), {c, window.attr});
        // The wrap comes as soon as the last column is filled, so an LF straight after a full line
        // leaves an empty row.
        if (screen.WhereX() < w.width()) {
          screen.GotoXY(screen.WhereX() + 1, screen.WhereY());
        } else {
          next_row();
        }
        break;
    }
  }
}

}  // namespace jolto
