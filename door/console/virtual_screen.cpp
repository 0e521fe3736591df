// The local screen's cells, window and cursor.
#include "door/console/virtual_screen.h"

#include <algorithm>
#include <cstddef>

namespace jolto {

// Turns written bytes into cells inside a text window and numbers each change, so that a view can
// tell which rows to redraw. Cell changes go through TouchRow and cursor moves through MoveCursor;
// both advance the one counter version_, and a row keeps the value it got last. The rows start
// with numbers 1 to 25, so none matches a view that has drawn nothing and holds 0. The cursor is
// kept in screen coordinates and stays inside the window, which is what lets the writing methods
// index cells without a check.
VirtualScreen::VirtualScreen() {
  for (int row = 1; row <= kScreenRows; ++row) TouchRow(row);
}

void VirtualScreen::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  window_ = {left, top, right, bottom};
  MoveCursor(left, top);
}

// x and y count from the window's corner: with left at 11, x = 5 is screen column 15.
void VirtualScreen::GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > window_.width() || y > window_.height()) return;
  MoveCursor(window_.left + x - 1, window_.top + y - 1);
}

// A move to the same place leaves the version alone and so causes no redraw. A real move touches
// no row, so the view only has to place the cursor.
void VirtualScreen::MoveCursor(int column, int row) {
  if (column == column_ && row == row_) return;
  column_ = column;
  row_ = row;
  ++version_;
}

void VirtualScreen::Write(uint8_t c) {
  switch (c) {
    case 7:
      ++bells_;
      // No cell changes, but without a new version the view would return early and never beep.
      ++version_;
      return;
    case 8:
      if (column_ > window_.left) MoveCursor(column_ - 1, row_);
      return;
    case 10:
      LineFeed(attr_);
      return;
    case 13:
      MoveCursor(window_.left, row_);
      return;
    default:
      break;
  }
  cells_[Index(column_, row_)] = {c, attr_};
  TouchRow(row_);
  if (column_ < window_.right) {
    MoveCursor(column_ + 1, row_);
  } else {
    // The wrap happens at once, not at the next character, so filling the window's bottom right
    // cell scrolls the text just written up a row. LineFeed keeps the column, hence the move to
    // the left edge first.
    MoveCursor(window_.left, row_);
    LineFeed(attr_);
  }
}

void VirtualScreen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<uint8_t>(c));
}

void VirtualScreen::WriteDrawn(const uint8_t* bytes, size_t n) {
  while (n > 0) {
    if (column_ >= window_.right) {
      // The last column wraps: the one-byte write does that.
      Write(*bytes++);
      --n;
      continue;
    }
    // Stops short of the last column, so the cursor lands on it at most. With right at 80, column
    // 78 and five bytes, two fill 78 and 79, the third goes through Write and wraps, and the last
    // two start the next row.
    const size_t k = std::min(n, static_cast<size_t>(window_.right - column_));
    Cell* cell = &cells_[Index(column_, row_)];
    for (size_t i = 0; i < k; ++i) cell[i] = {bytes[i], attr_};
    TouchRow(row_);
    MoveCursor(column_ + static_cast<int>(k), row_);
    bytes += k;
    n -= k;
  }
}

void VirtualScreen::LineFeed(uint8_t attr) {
  if (row_ < window_.bottom) {
    MoveCursor(column_, row_ + 1);
  } else {
    ScrollUp(attr);
  }
}

void VirtualScreen::ScrollUp(uint8_t attr) {
  // Going from the top down, each row is copied before it is overwritten. Columns outside the
  // window stay put, and a window of one row is just blanked.
  for (int row = window_.top; row < window_.bottom; ++row) {
    std::copy_n(cells_.begin() + static_cast<ptrdiff_t>(Index(window_.left, row + 1)),
                window_.width(), cells_.begin() + static_cast<ptrdiff_t>(Index(window_.left, row)));
    TouchRow(row);
  }
  BlankRow(window_.bottom, window_.left, window_.right, attr);
}

void VirtualScreen::BlankRow(int row, int from, int to, uint8_t attr) {
  for (int column = from; column <= to; ++column) cells_[Index(column, row)] = {' ', attr};
  TouchRow(row);
}

void VirtualScreen::ClrScr() {
  for (int row = window_.top; row <= window_.bottom; ++row) {
    BlankRow(row, window_.left, window_.right, attr_);
  }
  MoveCursor(window_.left, window_.top);
}

void VirtualScreen::ClrEol() {
  BlankRow(row_, column_, window_.right, attr_);
}

// Only the right edge clips: at column 78 five letters store three, while a column below 1 drops
// the whole text.
void VirtualScreen::PutText(int column, int row, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kScreenRows || column < 1) return;
  for (char c : text) {
    if (column > kScreenColumns) break;
    cells_[Index(column++, row)] = {static_cast<uint8_t>(c), attr};
  }
  TouchRow(row);
}

void VirtualScreen::PutCell(int column, int row, Cell cell) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  cells_[Index(column, row)] = cell;
  TouchRow(row);
}

ScreenSnapshot VirtualScreen::SaveScreen() const {
  return {cells_, window_, column_, row_, attr_};
}

void VirtualScreen::RestoreScreen(const ScreenSnapshot& snapshot) {
  for (int row = 1; row <= kScreenRows; ++row) {
    auto from = snapshot.cells.begin() + static_cast<ptrdiff_t>(Index(1, row));
    auto to = cells_.begin() + static_cast<ptrdiff_t>(Index(1, row));
    // A row that is already the same keeps its number and is not redrawn. Numbers are not part of
    // the snapshot: they go on rising, so a view never mistakes restored cells for ones it has
    // drawn.
    if (!std::equal(from, from + kScreenColumns, to)) {
      std::copy_n(from, kScreenColumns, to);
      TouchRow(row);
    }
  }
  window_ = snapshot.window;
  attr_ = snapshot.attr;
  // Window and cursor are taken as they stand, so the snapshot must be one whose cursor lies in
  // its window, as SaveScreen gives.
  MoveCursor(snapshot.column, snapshot.row);
}

// The bytes stay in code page 437, and trailing blanks are kept.
std::string VirtualScreen::RowText(int row) const {
  std::string text(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column) {
    text[static_cast<size_t>(column - 1)] = static_cast<char>(At(column, row).ch);
  }
  return text;
}

}  // namespace jolto
