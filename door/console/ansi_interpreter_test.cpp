// The ANSI interpreter on the output window: colours, cursor moves, clearing, and what is shown
// of sequences it does not carry out.
#include "door/console/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "door/console/virtual_screen.h"

namespace jolto::testing {
namespace {

// The window's rows as text, trailing blanks and trailing empty rows left out.
std::string WindowText(const VirtualScreen& screen) {
  std::string text;
  for (int row = screen.window().top; row <= screen.window().bottom; ++row) {
    std::string line = screen.RowText(row);
    // A blank row finds no other character: npos + 1 is 0, so the whole line is erased and the row
    // becomes an empty string.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  // Newlines at the end go, but those between rows stay: text on rows 1 and 3 gives "a\n\nb", and
  // an empty window gives "".
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

struct AnsiCase {
  const char* name;
  std::string before;  // written first, separately
  std::string input;
  std::string shown;  // the window's text afterwards
  int x;              // cursor afterwards
  int y;
  int attr;  // text attribute afterwards
};

class AnsiInterpreterTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiInterpreterTest, Case) {
  const AnsiCase& c = GetParam();
  VirtualScreen screen;
  // The same rows the status line leaves for output. The cases below count on 80 columns and 23
  // rows as the edges.
  screen.Window(1, 1, kScreenColumns, 23);
  AnsiInterpreter ansi(screen);
  ansi.AnsiReset();
  // Two writes through one interpreter, so whatever the first leaves open (a half-read sequence,
  // colours, a saved position) must still be there for the second.
  ansi.AnsiWrite(c.before);
  ansi.AnsiWrite(c.input);
  EXPECT_EQ(WindowText(screen), c.shown);
  EXPECT_EQ(screen.WhereX(), c.x);
  EXPECT_EQ(screen.WhereY(), c.y);
  EXPECT_EQ(screen.TextAttr(), c.attr);
}

// A std::string rather than a literal, so that + joins it to the literals in the cases.
const std::string E = "\x1b";

// The attribute is background * 16 + foreground, plus 8 for bold and 128 for blink. Bright yellow
// on blue is 1 * 16 + 6 + 8 = 0x1E; blinking green is 128 + 2 = 0x82. Parameters are kept to 8
// bits, so 300 becomes 300 - 256 = 44, a blue background: 0x17. With eleven parameters the 44
// replaces the tenth, a 1, so bold is never set and the result is 0x17, not 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiInterpreterTest,
    ::testing::Values(
        AnsiCase{"BrightYellowOnBlue", "", E + "[1;33;44mA", "A", 2, 1, 0x1E},
        AnsiCase{"NoDigitsIsAReset", E + "[1;31;45m", E + "[m", "", 1, 1, 0x07},
        AnsiCase{"BlinkGreen", "", E + "[5;32m", "", 1, 1, 0x82},
        AnsiCase{"UnderlineIsBlue", "", E + "[4m", "", 1, 1, 0x01},
        AnsiCase{"ConcealedIsBlackOnBlack", E + "[44m", E + "[8m", "", 1, 1, 0x00},
        AnsiCase{"ReverseAfterReset", E + "[0m", E + "[7m", "", 1, 1, 0x70},
        AnsiCase{"UnsupportedRenditionsDoNothing", E + "[1m", E + "[22;25;27m", "", 1, 1, 0x0F},
        AnsiCase{"ParameterWrapsAbove255", "", E + "[300m", "", 1, 1, 0x17},
        AnsiCase{"EleventhParameterTakesTheTenthsPlace", "", E + "[0;0;0;0;0;0;0;0;0;1;44m", "", 1,
                 1, 0x17},
        AnsiCase{"SequenceSplitBetweenWrites", E + "[1;3", "1mX", "X", 2, 1, 0x0C},
        AnsiCase{"ClearWindowInTheCurrentColours", "abc" + E + "[44m", E + "[2J", "", 1, 1, 0x17},
        AnsiCase{"ClearWithoutTwoDoesNothing", "abc", E + "[J" + E + "[0J" + E + "[1J", "abc", 4, 1,
                 0x07},
        AnsiCase{"ClearToEndOfLine", "abcdef" + E + "[1;3H", E + "[K", "ab", 3, 1, 0x07},
        AnsiCase{"UpStopsAtTheTopRow", E + "[3;7H", E + "[5A", "", 7, 1, 0x07},
        AnsiCase{"DownStopsAtTheBottomRow", E + "[20;1H", E + "[9B", "", 1, 23, 0x07},
        AnsiCase{"RightStopsAtTheRightEdge", E + "[1;75H", E + "[10C", "", 80, 1, 0x07},
        AnsiCase{"LeftZeroCountsAsOne", E + "[1;3H", E + "[0D", "", 2, 1, 0x07},
        AnsiCase{"PositionRowThenColumn", "", E + "[10;20H", "", 20, 10, 0x07},
        AnsiCase{"PositionWithFAndNoParameters", E + "[5;5H", E + "[f", "", 1, 1, 0x07},
        AnsiCase{"PositionBelowTheWindowIsIgnored", E + "[5;5H", E + "[30;1H", "", 5, 5, 0x07},
        AnsiCase{"PositionRightOfTheWindowIsIgnored", E + "[5;5H", E + "[1;81H", "", 5, 5, 0x07},
        AnsiCase{"SaveAndRestorePosition", E + "[4;9H" + E + "[s" + E + "[H", E + "[u", "", 9, 4,
                 0x07},
        AnsiCase{"RestoreBeforeAnySaveStays", E + "[4;9H", E + "[u", "", 9, 4, 0x07},
        AnsiCase{"EscAndAnOrdinaryByteAreShown", "", E + "xy", "\x1bxy", 4, 1, 0x07},
        AnsiCase{"SecondEscShowsTheFirstAndStartsASequence", "", E + E + "[1m", "\x1b", 2, 1, 0x0F},
        AnsiCase{"EscInsideParametersShowsEscBracket", "", E + "[5" + E + "[31m", "\x1b[", 3, 1,
                 0x04},
        AnsiCase{"UnknownFinalShowsNothing", "", E + "[12Za", "a", 2, 1, 0x07},
        AnsiCase{"TextAfterSequencesUsesConsoleControls", "", "ab\r\ncd\x07", "ab\ncd", 3, 2,
                 0x07}),
    [](const ::testing::TestParamInfo<AnsiCase>& p) { return std::string(p.param.name); });

TEST(AnsiInterpreterStateTest, ResetKeepsTheScreenButForgetsColoursAndSavedPosition) {
  VirtualScreen screen;
  screen.Window(1, 1, kScreenColumns, 23);
  AnsiInterpreter ansi(screen);
  // Leaves four things behind for the reset to deal with: bold red as the colour, the cursor at
  // 3,3, that position saved, and a sequence open after its bracket.
  ansi.AnsiWrite("\x1b[1;31m\x1b[3;3H\x1b[s\x1b[");
  ansi.AnsiReset();
  EXPECT_EQ(ansi.mode(), AnsiInterpreter::Mode::kText);
  EXPECT_EQ(screen.TextAttr(), 0x0C);  // the screen keeps its colour until a sequence sets one
  ansi.AnsiWrite("\x1b[44m");          // bold and red were forgotten
  EXPECT_EQ(screen.TextAttr(), 0x17);
  // The reset set the saved position back to 0,0, which lies outside the window, so the restore is
  // ignored and the cursor stays at 1,1. Had the old position survived, it would go to 3,3.
  ansi.AnsiWrite("\x1b[1;1H\x1b[u");
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 1);
}

TEST(AnsiInterpreterStateTest, AWholeWriteLeavesTheScreenOfOneByteAtATime) {
  // Text runs of every length across the window's edges and scrolling, cut by sequences and
  // control characters; also a narrow window, where the cursor may stand at its last column.
  const std::string pieces[] = {"\x1b[1;33;44m", "\r\n",   "\x07",   "\b",
                                "\x1b[5;70H",    "\x1b[K", "\x1b",   "\x1b[",
                                "\x1b[s",        "\x1b[u", "\x1b[2J"};
  // The window starts at column 3, so it is 78 columns wide the first time and 8 the second. In
  // the narrow one its right edge is not the screen's, and nearly any run of text wraps several
  // times.
  for (const int right : {kScreenColumns, 10}) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The comma steps the seed first, then yields bits 16 to 30, a number from 0 to 32767. The low
    // bits of such a generator repeat after short cycles, so they are left out.
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    std::string bytes;
    while (bytes.size() < 20000) {
      if (next() % 3 == 0) {
        bytes += pieces[next() % std::size(pieces)];
      } else {
        // Runs of 0 to 199 bytes from 0x20 to 0xFF, without control characters. They can still
        // hold brackets, digits and letters, so a run after a lone ESC or an ESC "[" may go on
        // with that sequence or break it.
        for (uint32_t n = next() % 200; n > 0; --n)
          bytes += static_cast<char>(0x20 + next() % 0xE0);
      }
    }
    VirtualScreen one;
    VirtualScreen whole;
    for (VirtualScreen* screen : {&one, &whole}) screen->Window(3, 2, right, 23);
    AnsiInterpreter one_ansi(one);
    AnsiInterpreter whole_ansi(whole);
    for (char c : bytes) one_ansi.AnsiWrite(static_cast<uint8_t>(c));
    // The string overload hands runs of plain text to WriteDrawn, while the loop above sends each
    // byte through the table. This is the difference under test.
    whole_ansi.AnsiWrite(bytes);
    const ScreenSnapshot a = one.SaveScreen();
    const ScreenSnapshot b = whole.SaveScreen();
    // EXPECT_TRUE because EXPECT_EQ would print all the cells of both screens on a failure; the
    // right edge tells which window failed.
    EXPECT_TRUE(a.cells == b.cells) << right;
    EXPECT_EQ(a.column, b.column);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.attr, b.attr);
    EXPECT_EQ(one.Bells(), whole.Bells());
  }
}

}  // namespace
}  // namespace jolto::testing
