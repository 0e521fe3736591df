// Drawing the desktop, frames, titles and scroll bars.
#include "editor/toolkit/window.h"

#include <algorithm>

namespace jolto::tk {

void ClearScreen(Terminal& terminal) {
  const std::string row(kScreenCols, glyph::kLightShade);
  for (int r = 1; r <= kScreenRows; ++r) terminal.Put(r, 1, row, palette::kDesktop);
}

// The frame is drawn one cell outside the interior, so the cells around it must lie on the screen.
// The width turns unsigned here and must not be negative.
void DrawWindow(Terminal& terminal, const Rect& interior, const std::string& title) {
  const auto width = static_cast<size_t>(interior.Width());
  std::string top = glyph::kTopLeft + std::string(width, glyph::kHorizontal) + glyph::kTopRight;
  std::string bottom =
      glyph::kBottomLeft + std::string(width, glyph::kHorizontal) + glyph::kBottomRight;
  terminal.Put(interior.top - 1, interior.left - 1, top, palette::kWindow);
  const std::string blank(width, ' ');
  for (int r = interior.top; r <= interior.bottom; ++r) {
    terminal.Put(r, interior.left - 1, std::string(1, glyph::kVertical), palette::kWindow);
    terminal.Put(r, interior.left, blank, palette::kWindow);
    terminal.Put(r, interior.right + 1, std::string(1, glyph::kVertical), palette::kWindow);
  }
  terminal.Put(interior.bottom + 1, interior.left - 1, bottom, palette::kWindow);
  if (title.empty()) return;
  std::string header = "[ " + title + " ]";
  // Cutting the header to the edge also keeps the unsigned subtraction below from wrapping. For
  // columns 3 to 76 and "Jolto Users", 15 characters in 74 columns start at 3 + 59 / 2 = 32.
  header = header.substr(0, width);
  int col = interior.left + static_cast<int>((width - header.size()) / 2);
  terminal.Put(interior.top - 1, col, header, palette::kTitle);
}

int ScrollSliderRow(const Rect& interior, int current, int count) {
  int span = interior.Height() - 1;
  // A single item or row has nowhere to slide, and count - 1 below must not be zero.
  if (count <= 1 || span <= 0) return interior.top;
  int at = std::clamp(current, 1, count) - 1;
  // With rows 8 to 22, item 4 of 8 gives 8 + 3 * 14 / 7 = 14. The last item lands exactly on the
  // bottom row.
  return interior.top + at * span / (count - 1);
}

void DrawScrollBar(Terminal& terminal, const Rect& interior, int current, int count) {
  int slider = ScrollSliderRow(interior, current, count);
  // This overwrites the right edge that DrawWindow drew, so it must come after it.
  for (int r = interior.top; r <= interior.bottom; ++r) {
    char c = r == slider ? glyph::kDarkShade : glyph::kLightShade;
    terminal.Put(r, interior.right + 1, std::string(1, c), palette::kWindow);
  }
}

}  // namespace jolto::tk
