// The screen's window: writing, wrapping and scrolling inside it and nowhere else, the control
// characters, clearing, saving and restoring, and the change numbers a view redraws by.
#include "door/console/virtual_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto::testing {
namespace {

// Fills every row with its own letter in attribute 0x07, so a write outside a window shows.
void FillScreen(VirtualScreen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.PutText(1, row, std::string(kScreenColumns, static_cast<char>('A' + row - 1)), 0x07);
  }
}

TEST(VirtualScreenTest, TextWrapsAtTheWindowsRightEdgeAndScrollsOnlyTheWindow) {
  VirtualScreen screen;
  FillScreen(screen);
  screen.Window(11, 3, 20, 5);  // ten columns, three rows
  screen.SetTextAttr(0x1E);
  screen.Write("0123456789abcdefghijKLMNOPQRSTuvwxy");  // 3.5 rows: the first scrolls away

  EXPECT_EQ(screen.RowText(2), std::string(80, 'B'));
  EXPECT_EQ(screen.RowText(3), std::string(10, 'C') + "abcdefghij" + std::string(60, 'C'));
  EXPECT_EQ(screen.RowText(4), std::string(10, 'D') + "KLMNOPQRST" + std::string(60, 'D'));
  EXPECT_EQ(screen.RowText(5), std::string(10, 'E') + "uvwxy     " + std::string(60, 'E'));
  EXPECT_EQ(screen.RowText(6), std::string(80, 'F'));
  // The row scrolled in is blanked in the text attribute; the cursor stays in the window.
  EXPECT_EQ(screen.At(20, 5), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.At(10, 5), (Cell{'E', 0x07}));
  EXPECT_EQ(screen.WhereX(), 6);
  EXPECT_EQ(screen.WhereY(), 3);
  EXPECT_EQ(screen.CursorColumn(), 16);
  EXPECT_EQ(screen.CursorRow(), 5);
}

TEST(VirtualScreenTest, LastColumnOfTheBottomRowScrollsAtOnce) {
  VirtualScreen screen;
  screen.Window(1, 1, 80, 2);
  screen.GotoXY(80, 2);
  screen.Write('x');
  EXPECT_EQ(screen.At(80, 1).ch, 'x');
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 2);
}

TEST(VirtualScreenTest, ControlCharacters) {
  VirtualScreen screen;
  screen.Window(5, 1, 30, 10);
  // Backspace moves left without blanking and stops at the left edge; LF keeps the column;
  // CR returns to the left edge; BEL sounds and is not drawn.
  screen.Write("ab\bc\b\b\b\bd\r\n  ef\x07\nX\r");
  EXPECT_EQ(screen.RowText(1).substr(4, 3), "dc ");
  EXPECT_EQ(screen.RowText(2).substr(4, 5), "  ef ");
  EXPECT_EQ(screen.RowText(3).substr(4, 6), "    X ");
  EXPECT_EQ(screen.Bells(), 1u);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 3);
  // Any other control code is a character of its own.
  screen.Write("\x1b\x09\x18");
  EXPECT_EQ(screen.RowText(3).substr(4, 3), "\x1b\x09\x18");
}

TEST(VirtualScreenTest, ClearingStaysInsideTheWindow) {
  VirtualScreen screen;
  FillScreen(screen);
  screen.Window(3, 2, 6, 3);
  screen.SetTextAttr(0x4F);
  screen.GotoXY(2, 2);
  screen.ClrEol();
  EXPECT_EQ(screen.RowText(3).substr(0, 8), "CCC   CC");
  EXPECT_EQ(screen.At(6, 3), (Cell{' ', 0x4F}));
  EXPECT_EQ(screen.At(7, 3), (Cell{'C', 0x07}));

  screen.ClrScr();
  EXPECT_EQ(screen.RowText(1), std::string(80, 'A'));
  EXPECT_EQ(screen.RowText(2).substr(0, 8), "BB    BB");
  EXPECT_EQ(screen.RowText(4), std::string(80, 'D'));
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
}

TEST(VirtualScreenTest, PositionsOutsideTheWindowAndWindowsOffTheScreenAreIgnored) {
  VirtualScreen screen;
  screen.Window(1, 1, 80, 23);
  screen.GotoXY(10, 5);
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 24}}) screen.GotoXY(x, y);
  EXPECT_EQ(screen.WhereX(), 10);
  EXPECT_EQ(screen.WhereY(), 5);

  screen.Window(1, 1, 81, 25);
  screen.Window(10, 5, 9, 6);
  screen.Window(0, 1, 80, 25);
  EXPECT_EQ(screen.window(), (ScreenWindow{1, 1, 80, 23}));
}

TEST(VirtualScreenTest, DirectTextIsClippedAndLeavesTheCursor) {
  VirtualScreen screen;
  screen.GotoXY(3, 3);
  screen.PutText(75, 25, "0123456789", 0x0B);
  EXPECT_EQ(screen.RowText(25).substr(74), "012345");
  EXPECT_EQ(screen.At(75, 25).attr, 0x0B);
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(VirtualScreenTest, RestoreBringsBackCellsCursorAttributeAndWindow) {
  VirtualScreen screen;
  FillScreen(screen);
  screen.Window(1, 1, 80, 23);
  screen.GotoXY(7, 9);
  screen.SetTextAttr(0x1F);
  const ScreenSnapshot saved = screen.SaveScreen();

  screen.Window(1, 24, 80, 25);
  screen.SetTextAttr(0x70);
  screen.ClrScr();
  screen.Write("status");
  const uint64_t row1 = screen.RowVersion(1);
  screen.RestoreScreen(saved);

  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(screen.RowText(row), std::string(80, static_cast<char>('A' + row - 1)));
  }
  EXPECT_EQ(screen.At(1, 24).attr, 0x07);
  EXPECT_EQ(screen.window(), (ScreenWindow{1, 1, 80, 23}));
  EXPECT_EQ(screen.WhereX(), 7);
  EXPECT_EQ(screen.WhereY(), 9);
  EXPECT_EQ(screen.TextAttr(), 0x1F);
  EXPECT_EQ(screen.RowVersion(1), row1);  // a row that did not change is not redrawn
}

TEST(VirtualScreenTest, ChangesMarkTheirRowsOnly) {
  VirtualScreen screen;
  uint64_t before[kScreenRows + 1];
  for (int row = 1; row <= kScreenRows; ++row) before[row] = screen.RowVersion(row);
  uint64_t version = screen.Version();

  screen.GotoXY(1, 3);
  EXPECT_NE(screen.Version(), version);  // the cursor moved
  screen.Write('x');
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row == 3) {
      EXPECT_NE(screen.RowVersion(row), before[row]);
    } else {
      EXPECT_EQ(screen.RowVersion(row), before[row]) << row;
    }
  }
}

}  // namespace
}  // namespace jolto::testing
