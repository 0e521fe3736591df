// The local screen in memory: 80x25 cells of a code page 437 character and a PC attribute, with
// a text window, a cursor inside it and the console's own handling of control characters. The
// terminal view draws it; tests and screen dumps read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jolto {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Columns and rows 1-based, inclusive, in screen coordinates.
struct ScreenWindow {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool operator==(const ScreenWindow&) const = default;
};

using ScreenCells = std::array<Cell, kScreenColumns * kScreenRows>;

// The whole screen as it stood, with everything needed to carry on writing where it was.
struct ScreenSnapshot {
  ScreenCells cells;
  ScreenWindow window;
  int column = 1;  // cursor, screen coordinates
  int row = 1;
  uint8_t attr = 0x07;
};

class VirtualScreen {
 public:
  VirtualScreen();

  // Sets the text window and puts the cursor at its top left. A window that does not fit on
  // the screen is ignored.
  void Window(int left, int top, int right, int bottom);
  const ScreenWindow& window() const { return window_; }

  // The cursor relative to the window (1, 1 at its top left).
  int WhereX() const { return column_ - window_.left + 1; }
  int WhereY() const { return row_ - window_.top + 1; }
  // A position outside the window leaves the cursor where it is.
  void GotoXY(int x, int y);
  // The cursor in screen coordinates.
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

  uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(uint8_t attr) { attr_ = attr; }

  // Text at the cursor in the text attribute. CR returns to the window's left edge, LF moves
  // down (scrolling the window at its bottom row), backspace moves left up to the left edge,
  // BEL sounds instead of being drawn; a character in the last column wraps to the next row.
  // Every other byte is drawn as its code page 437 character.
  void Write(uint8_t c);
  void Write(std::string_view text);
  // As Write of each of n bytes, none of them BEL, BS, LF or CR.
  void WriteDrawn(const uint8_t* bytes, size_t n);
  // Moves down one row, scrolling the window at its bottom row, the new row in attr.
  void LineFeed(uint8_t attr);

  // Blanks the window in the text attribute and homes the cursor.
  void ClrScr();
  // Blanks from the cursor to the window's right edge.
  void ClrEol();
  // Scrolls the window's rows up by one; the bottom row is blanked in attr.
  void ScrollUp(uint8_t attr);

  // Direct writes in screen coordinates: no cursor movement, no control characters, clipped at
  // the screen's right edge.
  void PutText(int column, int row, std::string_view text, uint8_t attr);
  void PutCell(int column, int row, Cell cell);
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }

  ScreenSnapshot SaveScreen() const;
  void RestoreScreen(const ScreenSnapshot& snapshot);

  // One screen row, 1-based, as its 80 character bytes.
  std::string RowText(int row) const;

  // Changes, for a view that redraws only what changed: every change to the cells of a row
  // gives the row a new number; Version() changes with any change, the cursor's included.
  uint64_t Version() const { return version_; }
  uint64_t RowVersion(int row) const { return row_version_[static_cast<size_t>(row - 1)]; }
  // How many times BEL has sounded.
  uint64_t Bells() const { return bells_; }

 private:
  static size_t Index(int column, int row) {
    return static_cast<size_t>((row - 1) * kScreenColumns + (column - 1));
  }
  void TouchRow(int row) { row_version_[static_cast<size_t>(row - 1)] = ++version_; }
  void MoveCursor(int column, int row);
  void BlankRow(int row, int from, int to, uint8_t attr);

  ScreenCells cells_;
  ScreenWindow window_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attr_ = 0x07;
  std::array<uint64_t, kScreenRows> row_version_{};
  uint64_t version_ = 0;
  uint64_t bells_ = 0;
};

}  // namespace jolto
