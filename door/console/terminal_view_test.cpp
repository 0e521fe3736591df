// The local console drawn on a real terminal: a program on a pseudo-terminal of its own draws
// the screen with ncurses and reads keys; a terminal emulator on the other side shows what a
// sysop would see and types what a sysop would type.
#include "door/console/terminal_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/pty_screen.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

// Each test starts kProbe as a separate process on a pseudo-terminal, waits until some expected
// text shows up, then compares the emulator's rows, colours and cursor with what TerminalView
// should have drawn. Keys typed at the emulator travel the other way, and the probe shows them as
// a "key" line. The wait has to come before the checks, since the probe draws in its own time. A
// run that had its terminal ends with q and exit status 0; one refused a terminal is expected to
// exit with 3 by itself.
const std::string kProbe = std::string(JOLTO_BIN_DIR) + "/console_probe";

// The two arguments pick the drawing path: term decides how many colours ncurses offers, and
// locale whether a glyph is drawn as itself or through Fallback. LC_ALL overrides the other locale
// variables, so the character set is settled by this entry.
std::vector<std::string> Environment(const std::string& term, const std::string& locale) {
  return {"TERM=" + term, "LC_ALL=" + locale, "PATH=/usr/bin:/bin"};
}

// The macro adds n to an enumerator, which gives a plain integer, and C++ does not turn that back
// into the enum without a cast.
VTermKey Function(int n) {
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// For a row of nothing but spaces the search gives npos, and npos + 1 wraps to 0, so the whole row
// is erased and the result is empty. The check of row 26 on the large terminal relies on this.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The probe with its standard output in a file, so the drawing can only come from /dev/tty.
class TerminalViewTest : public ::testing::Test {
 protected:
  bool Start(PtyScreen& pty, const std::vector<std::string>& env,
             std::vector<std::string> args = {}) {
    PtyOptions options;
    options.stdio_on_pty = false;
    options.out_path = dir.File("stdout.txt");
    return pty.Start(kProbe, args, env, options);
  }
  // GoogleTest builds a new fixture for each TEST_F, so every test has a TempDir object of its
  // own.
  TempDir dir;
};

TEST_F(TerminalViewTest, DrawsOutputWindowAndStatusLineInPcColoursAndCharacters) {
  PtyScreen pty;
  ASSERT_TRUE(Start(pty, Environment("xterm-256color", "C.UTF-8")));
  ASSERT_TRUE(pty.WaitForText("(F9)= Help")) << pty.Text();

  EXPECT_EQ(Trimmed(pty.Row(1)), "Yellow on blue plain");
  EXPECT_EQ(Trimmed(pty.Row(2)), "╔═╗ ░▒▓█ ↑↓ café");
  EXPECT_EQ(Trimmed(pty.Row(24)), "Ann Caller from Springfield at 2400 Baud");
  EXPECT_EQ(Trimmed(pty.Row(25)), "Security 100  Time: 60 Minutes      (Ansi)     (F9)= Help");
  // Bright yellow on blue, light grey on black, and the status line black on light grey, in
  // the terminal's palette (bright colours from 8 up).
  PtyCell yellow = pty.Cell(1, 1);
  // Bright yellow is PC colour 14: its low three bits, 6, map to curses yellow 3, and the bright
  // bit adds 8, giving 11. PC blue 1 maps to curses 4.
  EXPECT_EQ(yellow.fg, 11);
  EXPECT_EQ(yellow.bg, 4);
  // "Yellow on blue " takes 15 columns, so column 16 is the p of "plain", the first cell after the
  // colour change.
  PtyCell plain = pty.Cell(1, 16);
  EXPECT_EQ(plain.fg, 7);
  EXPECT_EQ(plain.bg, 0);
  // Row 24's text ends well before column 80, so these columns also show that the blank cells
  // carry the status line's colours.
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(pty.Cell(24, column).fg, 0);
    EXPECT_EQ(pty.Cell(24, column).bg, 7);
    EXPECT_EQ(pty.Cell(25, column).bg, 7);
  }
  // The cursor is where the door's output stands: after the sample, at the third row.
  EXPECT_EQ(pty.CursorRow(), 3);
  EXPECT_EQ(pty.CursorColumn(), 1);
  EXPECT_EQ(ReadText(dir.File("stdout.txt")), "");

  pty.TypeChar('q');
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST_F(TerminalViewTest, SysopKeysArriveAsScanCodesAndOrdinaryKeysAsCharacters) {
  PtyScreen pty;
  ASSERT_TRUE(Start(pty, Environment("xterm-256color", "C.UTF-8")));
  ASSERT_TRUE(pty.WaitForText("(F9)= Help")) << pty.Text();

  struct Typed {
    std::function<void()> type;
    std::string shown;
  };
  // The shown text is the character and then the scan code. F2 is 58 + 2 = 60; H is at index 5 of
  // the row starting at 30, so Alt-H is 35; é is 130 in code page 437. No two entries expect the
  // same text, so a line left by an earlier key cannot satisfy a later wait. F9 comes last of the
  // function keys because its page is checked after the loop.
  const std::vector<Typed> keys = {
      {[&] { pty.PressKey(Function(2)); }, "key 0 60"},
      {[&] { pty.TypeChar('h', VTERM_MOD_ALT); }, "key 0 35"},
      {[&] { pty.PressKey(VTERM_KEY_UP); }, "key 0 72"},
      {[&] { pty.PressKey(VTERM_KEY_DOWN); }, "key 0 80"},
      {[&] { pty.TypeChar('j', VTERM_MOD_ALT); }, "key 0 36"},
      {[&] { pty.TypeChar('c', VTERM_MOD_ALT); }, "key 0 46"},
      {[&] { pty.PressKey(Function(1)); }, "key 0 59"},
      {[&] { pty.PressKey(Function(3)); }, "key 0 61"},
      {[&] { pty.PressKey(Function(5)); }, "key 0 63"},
      {[&] { pty.PressKey(Function(9)); }, "key 0 67"},
      {[&] { pty.PressKey(VTERM_KEY_ESCAPE); }, "key 27 0"},
      {[&] { pty.TypeChar('x'); }, "key 120 0"},
      {[&] { pty.TypeChar(U'é'); }, "key 130 0"},
      {[&] { pty.PressKey(VTERM_KEY_ENTER); }, "key 13 0"},
      {[&] { pty.PressKey(VTERM_KEY_BACKSPACE); }, "key 8 0"},
  };
  for (const Typed& key : keys) {
    key.type();
    // Waiting after each key also keeps Esc apart from the x that follows it. Arriving within the
    // escape delay, the two would be read as Alt-X, scan code 45.
    ASSERT_TRUE(pty.WaitForText(key.shown)) << key.shown << "\n" << pty.Text();
  }
  // F9 put up the help page, arrows and all.
  EXPECT_EQ(Trimmed(pty.Row(24)), " Alt-H=HangUp   Alt-C=Chat  Alt-J=Jump To Dos   ↑↓=Adjust Time");
  EXPECT_EQ(Trimmed(pty.Row(25)),
            " F1=Normal   F2=Call Data   F3=Xfer Data   F5=Msg Data   F9=Help");

  pty.PressKey(Function(2));
  // The wait is on row 24 itself, because a read straight after the key could still find the help
  // page there.
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Row(24).starts_with("Voice# 555-0100"); }));
  EXPECT_EQ(Trimmed(pty.Row(24)), "Voice# 555-0100       Last Call 21:30 on 03-14-94");
  EXPECT_EQ(Trimmed(pty.Row(25)), "Data # 555-0199       Times Called 42");

  pty.TypeChar('q');
  EXPECT_EQ(pty.WaitExit(), 0);
}

// Under a TERM that does not describe the terminal (tmux or the Linux console taken for an
// xterm), keys arrive as sequences ncurses cannot decode: Home and End as ESC [ 1 ~ and
// ESC [ 4 ~. Such a sequence is one key the console does not know, never an Esc followed by
// characters.
TEST_F(TerminalViewTest, AKeySequenceTheTerminalTypeDoesNotDescribeIsNoEsc) {
  PtyScreen pty;
  ASSERT_TRUE(Start(pty, Environment("xterm", "C.UTF-8")));
  ASSERT_TRUE(pty.WaitForText("(F9)= Help")) << pty.Text();
  // After each sequence a letter of its own; only the letters may come through.
  std::vector<std::string> want;
  char letter = 'a';
  for (const char* sequence : {"\x1b[1~", "\x1b[4~", "\x1b[200~", "\x1bOZ", "\x1bO2Z"}) {
    pty.Send(sequence);
    pty.TypeChar(static_cast<char32_t>(letter));
    want.push_back("key " + std::to_string(letter++) + " 0");
    ASSERT_TRUE(pty.WaitForText(want.back())) << sequence + 1 << "\n" << pty.Text();
  }
  // Esc alone, and Alt with a letter (ESC and the letter), are what they were.
  pty.PressKey(VTERM_KEY_ESCAPE);
  want.push_back("key 27 0");
  ASSERT_TRUE(pty.WaitForText(want.back())) << pty.Text();
  pty.TypeChar('o', VTERM_MOD_ALT);
  want.push_back("key 0 24");
  ASSERT_TRUE(pty.WaitForText(want.back())) << pty.Text();
  std::vector<std::string> keys;
  for (int row = 1; row <= 23; ++row) {
    if (pty.Row(row).starts_with("key ")) keys.push_back(Trimmed(pty.Row(row)));
  }
  EXPECT_EQ(keys, want) << pty.Text();
  pty.TypeChar('q');
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST_F(TerminalViewTest, AfterTheShellTheWholeScreenIsDrawnAgain) {
  PtyScreen pty;
  ASSERT_TRUE(Start(pty, Environment("xterm-256color", "C.UTF-8")));
  ASSERT_TRUE(pty.WaitForText("(F9)= Help")) << pty.Text();
  pty.TypeChar('!');
  ASSERT_TRUE(pty.WaitForText("resumed")) << pty.Text();
  // ncurses knows nothing of what another program wrote, so such text goes only because Resume
  // forces a full redraw, which clears the terminal. Row versions alone would skip every row whose
  // cells had not changed.
  EXPECT_EQ(pty.Text().find("SHELL WAS HERE"), std::string::npos) << pty.Text();
  EXPECT_EQ(Trimmed(pty.Row(1)), "Yellow on blue plain");
  EXPECT_EQ(pty.Cell(1, 1).bg, 4);
  EXPECT_EQ(Trimmed(pty.Row(24)), "Ann Caller from Springfield at 2400 Baud");
  // Keys still come after it.
  pty.TypeChar('n');
  ASSERT_TRUE(pty.WaitForText("Notice on the bottom row")) << pty.Text();
  // PC colour 11 has low bits 3, curses cyan 6, and the bright bit adds 8.
  EXPECT_EQ(pty.Cell(25, 1).fg, 14);  // light cyan
  pty.TypeChar('q');
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST_F(TerminalViewTest, EightColoursAndAPlainCharacterSetFallBack) {
  PtyScreen pty;
  ASSERT_TRUE(Start(pty, Environment("xterm", "C")));
  ASSERT_TRUE(pty.WaitForText("(F9)= Help")) << pty.Text();
  // The line drawing set stands in for the box (single lines for double), plain letters for
  // the accented ones.
  EXPECT_TRUE(pty.Row(2).starts_with("┌─┐ ")) << pty.Row(2);
  // é is 82h, which picks the third letter of Fallback's plain table, an e.
  EXPECT_NE(pty.Row(2).find("cafe"), std::string::npos) << pty.Row(2);
  PtyCell yellow = pty.Cell(1, 1);
  // With eight colours the bright bit cannot add 8, so PC colour 14 becomes curses yellow 3 with
  // the bold attribute.
  EXPECT_EQ(yellow.fg, 3);
  EXPECT_TRUE(yellow.bold);
  EXPECT_EQ(yellow.bg, 4);
  EXPECT_EQ(pty.Cell(24, 1).bg, 7);
  pty.TypeChar('h', VTERM_MOD_ALT);
  ASSERT_TRUE(pty.WaitForText("key 0 35")) << pty.Text();
  pty.TypeChar('q');
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST_F(TerminalViewTest, ALargerTerminalShowsTheLayoutAtItsTopLeftASmallerOneWhatFits) {
  struct Size {
    int rows;
    int columns;
  };
  for (Size size : {Size{30, 100}, Size{20, 60}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    PtyScreen pty(size.rows, size.columns);
    ASSERT_TRUE(Start(pty, Environment("xterm-256color", "C.UTF-8")));
    // This text is in row 1, which both sizes show. The status line cannot be waited for here, as
    // rows 24 and 25 lie outside a terminal of 20 rows.
    ASSERT_TRUE(pty.WaitForText("Yellow on blue plain")) << pty.Text();
    EXPECT_TRUE(pty.Row(1).starts_with("Yellow on blue plain"));
    if (size.rows >= 25) {
      // Row 1 being there does not mean row 25 has arrived, hence a second wait.
      ASSERT_TRUE(pty.WaitFor([&] { return pty.Row(25).starts_with("Security 100"); }));
      EXPECT_EQ(Trimmed(pty.Row(24)), "Ann Caller from Springfield at 2400 Baud");
      EXPECT_EQ(Trimmed(pty.Row(26)), "");
      EXPECT_EQ(pty.Cell(24, 80).bg, 7);
      EXPECT_NE(pty.Cell(24, 81).bg, 7);  // the status line ends with the layout
    }
    pty.TypeChar('x');
    // The reply must fall within the top left 20 rows and 60 columns to be seen at the smaller
    // size.
    ASSERT_TRUE(pty.WaitForText("key 120 0")) << pty.Text();
    pty.TypeChar('q');
    EXPECT_EQ(pty.WaitExit(), 0);
  }
}

TEST_F(TerminalViewTest, WithoutATerminalOfItsOwnTheScreenStaysInMemory) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    bool controlling_terminal;
    bool stdio_on_pty;
    std::vector<std::string> args;
    // A part of the reason Open gives. "TERM" matches the message for an unknown type but not the
    // one for a missing terminal database, so the two are told apart.
    std::string why;
  };
  const std::vector<Case> cases = {
      {"NoControllingTerminal", Environment("xterm", "C.UTF-8"), false, false, {}, "no terminal"},
      {"UnknownTerminalType", Environment("no-such-terminal", "C.UTF-8"), true, false, {}, "TERM"},
      {"TerminalIsTheCallersLine",
       Environment("xterm", "C.UTF-8"),
       true,
       true,
       {"caller"},
       "the caller's line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen pty;
    PtyOptions options;
    options.controlling_terminal = c.controlling_terminal;
    options.stdio_on_pty = c.stdio_on_pty;
    options.out_path = c.stdio_on_pty ? "" : dir.File("stdout.txt");
    ASSERT_TRUE(pty.Start(kProbe, c.args, c.env, options));
    EXPECT_EQ(pty.WaitExit(), 3);
    // The message goes to standard output, which is the pseudo-terminal in the caller's case and
    // the file in the others. It is read after the exit, when the probe has nothing more to write.
    const std::string said = c.stdio_on_pty ? pty.received() : ReadText(dir.File("stdout.txt"));
    EXPECT_NE(said.find("memory only: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace jolto::testing
