// A child program's output in the output window: its control characters, its colour, and the
// status rows below it left alone.
#include "door/console/child_window.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/status_line.h"

namespace jolto::testing {
namespace {

struct ChildCase {
  const char* name;
  int start_x;  // cursor before, in the window
  int start_y;
  std::string output;
  int row;           // the row checked afterwards
  std::string text;  // its first characters
  int x;             // cursor afterwards
  int y;
};

class ChildOutputTest : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildOutputTest, Case) {
  const ChildCase& c = GetParam();
  VirtualScreen screen;
  DrawStatusLine(screen, 1, StatusInfo{});
  // Known text on row 1 shows which cells the child blanked or overwrote and which it left.
  screen.PutText(1, 1, "0123456789", 0x07);
  // Unlike the child's colour 0x0B, so a colour left behind by the child would show in the last
  // check.
  screen.SetTextAttr(0x1E);
  screen.GotoXY(c.start_x, c.start_y);
  WriteChildOutput(screen, c.output);
  EXPECT_EQ(screen.RowText(c.row).substr(0, c.text.size()), c.text);
  EXPECT_EQ(screen.WhereX(), c.x);
  EXPECT_EQ(screen.WhereY(), c.y);
  EXPECT_EQ(screen.TextAttr(), 0x1E);  // the door's own colour is not the child's
}

// Backspace from column 4 twice blanks columns 3 and 2, the digits 2 and 1, leaving "0  3456789".
// Text from column 79 puts a and b in the last two columns and c on the next row. The bell's
// literal is split because "\x07b" would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChildOutputTest,
    ::testing::Values(ChildCase{"BellIsDropped", 1, 2,
                                "a\x07"
                                "b",
                                2, "ab", 3, 2},
                      ChildCase{"BackspaceBlanks", 4, 1, "\b\b", 1, "0  3456789", 2, 1},
                      ChildCase{"BackspaceStopsAtTheLeftEdge", 2, 1, "\b\b\bX", 1, "X12345", 2, 1},
                      ChildCase{"TabFromTheFirstColumn", 1, 2, "\tX", 2, "        X", 10, 2},
                      ChildCase{"TabFromAMultipleOfEight", 9, 2, "\tX", 2, "                X", 18,
                                2},
                      ChildCase{"TabFromTheEighthColumn", 8, 2, "\tX", 2, "        X", 10, 2},
                      ChildCase{"TabPastTheLastStopStartsTheNextRow", 75, 2, "\tX", 3, "X", 2, 3},
                      ChildCase{"LineFeedStartsTheNextRow", 5, 2, "ab\ncd", 3, "cd", 3, 3},
                      ChildCase{"CarriageReturnOverwrites", 1, 1, "abc\rX", 1, "Xbc3456789", 2, 1},
                      ChildCase{"WrapsAtTheRightEdge", 79, 2, "abc", 3, "c", 2, 3},
                      ChildCase{"ScrollsAtTheBottomRow", 1, 23, "last\nnext", 22, "last", 5, 23}),
    [](const ::testing::TestParamInfo<ChildCase>& p) { return std::string(p.param.name); });

TEST(ChildOutputTest, DrawsInLightCyanAndNeverTouchesTheStatusRows) {
  VirtualScreen screen;
  StatusInfo info;
  info.name = "Ann";
  DrawStatusLine(screen, 1, info);
  const std::string row24 = screen.RowText(24);
  const std::string row25 = screen.RowText(25);
  // 40 lines in 23 rows scroll the window many times; the last line ends on row 22 with the cursor
  // at the start of row 23.
  for (int i = 0; i < 40; ++i) WriteChildOutput(screen, "line of a long archiver listing\n");
  // 200 characters are 80 + 80 + 40. The two full rows scroll the window twice, so the last
  // listing line moves from row 22 to row 20, rows 21 and 22 are full, and row 23 holds 40
  // characters and then blanks.
  WriteChildOutput(screen, std::string(200, 'w'));
  EXPECT_EQ(screen.RowText(24), row24);
  EXPECT_EQ(screen.RowText(25), row25);
  EXPECT_EQ(screen.At(1, 24).attr, 0x70);
  EXPECT_EQ(screen.At(1, 20), (Cell{'l', 11}));
  EXPECT_EQ(screen.At(80, 23), (Cell{' ', 11}));  // scrolled in by the child, in its colour
  EXPECT_EQ(screen.At(1, 23), (Cell{'w', 11}));
}

}  // namespace
}  // namespace jolto::testing
