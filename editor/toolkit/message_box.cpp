// Drawing a message window and waiting for the key that ends it.
#include "editor/toolkit/message_box.h"

#include <algorithm>

#include "editor/toolkit/window.h"

namespace jolto::tk {

namespace {

// A blank column and row inside the frame on every side.
constexpr int kMargin = 1;
constexpr int kWidest = kScreenCols - 2 - 2 * kMargin;
constexpr int kTallest = kScreenRows - 2 - 2 * kMargin;

// The window's interior, centred, with the lines drawn in it.
void Draw(Terminal& terminal, const std::string& title, const std::vector<std::string>& lines) {
  size_t longest = title.size() + 4;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int width = std::min(static_cast<int>(longest), kWidest) + 2 * kMargin;
  const int shown = std::min(static_cast<int>(lines.size()), kTallest);
  const int height = shown + 2 * kMargin;
  Rect interior;
  interior.left = (kScreenCols - width) / 2 + 1;
  interior.top = (kScreenRows - height) / 2 + 1;
  interior.right = interior.left + width - 1;
  interior.bottom = interior.top + height - 1;
  DrawWindow(terminal, interior, title);
  for (int i = 0; i < shown; ++i) {
    terminal.Put(interior.top + kMargin + i, interior.left + kMargin,
                 lines[static_cast<size_t>(i)].substr(0, kWidest), palette::kWindow);
  }
  terminal.SetCursor(interior.top, interior.left, CursorShape::kHidden);
}

}  // namespace

void ShowMessage(Terminal& terminal, const std::string& title,
                 const std::vector<std::string>& lines) {
  Draw(terminal, title, lines);
  terminal.ReadKey();
}

bool AskYesNo(Terminal& terminal, const std::string& title, const std::vector<std::string>& lines) {
  Draw(terminal, title, lines);
  for (;;) {
    Key key = terminal.ReadKey();
    if (key.code == KeyCode::kChar && (key.ch == 'Y' || key.ch == 'y')) return true;
    if (key.code == KeyCode::kChar && (key.ch == 'N' || key.ch == 'n')) return false;
    terminal.Beep();
  }
}

}  // namespace jolto::tk
