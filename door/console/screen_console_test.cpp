// The local console without a terminal: the caller's output, notices in both forms, keys
// queued as though typed, and the screen dump.
#include "door/console/screen_console.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

using namespace std::string_view_literals;

// Drives ScreenConsole with no terminal opened, so each result is read from the screen in memory,
// the key queue or the dump file. Trimmed drops a row's padding so that a test can compare just
// the text. The fixture supplies a real POSIX environment and a temporary directory, which the
// dump tests write into. Consoles are built inside the test bodies, because the dump at
// destruction is itself under test.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// A console keeps a reference to *env and dumps when destroyed. As a local of the test body it
// goes before these members do, so both are still there for that last dump.
class ScreenConsoleTest : public ::testing::Test {
 protected:
  std::unique_ptr<Env> env = NewPosixEnv();
  TempDir dir;
};

TEST_F(ScreenConsoleTest, DirectNoticeGoesOverTheBottomRowAndPutsTheCursorBack) {
  ScreenConsole console(*env, {.direct_notices = true, .dump_path = ""});
  StatusInfo info;
  info.name = "Ann";
  // The help page goes up first, so there is status text for the notice to cover.
  console.DrawStatusLine(9, info);
  console.Show("\x1b[1;32mtyped");
  console.LocalNotice("Unable to remove work dir");

  const VirtualScreen& screen = console.screen();
  // The notice is 25 characters long, so columns 26 to 28 still hold the help row's blanks and F3
  // starts at column 29 as before.
  EXPECT_EQ(screen.RowText(25).substr(0, 40), "Unable to remove work dir   F3=Xfer Data");
  EXPECT_EQ(screen.At(1, 25), (Cell{'U', 11}));
  EXPECT_EQ(screen.At(25, 25), (Cell{'r', 11}));
  EXPECT_EQ(screen.At(26, 25), (Cell{' ', 0x70}));
  EXPECT_EQ(Trimmed(screen.RowText(1)), "typed");
  EXPECT_EQ(screen.WhereX(), 6);
  EXPECT_EQ(screen.WhereY(), 1);
  // Bold green is 2 plus 8 for bright, 0x0A; the notice's own colour, 11, must not stay behind.
  EXPECT_EQ(screen.TextAttr(), 0x0A);
}

TEST_F(ScreenConsoleTest, PlainNoticeIsALineOfItsOwn) {
  ScreenConsole console(*env, {.direct_notices = false, .dump_path = ""});
  console.LocalNotice("first");
  console.Show("half a line");
  // The cursor stands at column 12 of row 2 here, so the notice first ends that row and lands on
  // row 3.
  console.LocalNotice("second");
  const VirtualScreen& screen = console.screen();
  EXPECT_EQ(Trimmed(screen.RowText(1)), "first");
  EXPECT_EQ(Trimmed(screen.RowText(2)), "half a line");
  EXPECT_EQ(Trimmed(screen.RowText(3)), "second");
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.WhereY(), 4);
}

TEST_F(ScreenConsoleTest, WithoutATerminalKeysComeOnlyFromTheQueue) {
  ScreenConsole console(*env, {});
  EXPECT_FALSE(console.HasTerminal());
  std::vector<PollItem> items;
  console.AddPollItems(&items);
  EXPECT_TRUE(items.empty());
  console.Service();
  console.Present();
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_FALSE(console.ReadKey().has_value());

  // One extended key and one ordinary key, to show that both halves of a LocalKey survive and that
  // the first in is the first out.
  console.PushKey({0, kScanF2});
  console.PushKey({'y', 0});
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_EQ(console.ReadKey(), (LocalKey{0, kScanF2}));
  EXPECT_EQ(console.ReadKey(), (LocalKey{'y', 0}));
  EXPECT_FALSE(console.KeyWaiting());
}

TEST_F(ScreenConsoleTest, ChildOutputAndTheCallersTextShareTheWindow) {
  ScreenConsole console(*env, {});
  console.DrawStatusLine(1, StatusInfo{});
  // Taken while the window is still blank, so restoring it must remove the child's line and bring
  // the cursor back to row 1.
  const ScreenSnapshot saved = console.SaveScreen();
  console.screen().ClrScr();
  console.ShowChildOutput("zip\tadding: A.MSG\n");
  // The tab runs to the next multiple of eight: "zip" and five blanks fill columns 1 to 8.
  EXPECT_EQ(Trimmed(console.screen().RowText(1)), "zip     adding: A.MSG");
  EXPECT_EQ(console.screen().At(1, 1).attr, 11);
  console.RestoreScreen(saved);
  EXPECT_EQ(Trimmed(console.screen().RowText(1)), "");
  EXPECT_EQ(console.screen().WhereY(), 1);
}

TEST_F(ScreenConsoleTest, DumpHoldsTheRowsAsTextOnRequestAndAtTheEnd) {
  const std::string dump = dir.File("screen.txt");
  {
    ScreenConsole console(*env, {.dump_path = dump});
    // The high bytes must reach the file unconverted, and the blanks after "line two" must be
    // dropped.
    console.Show("\x1b[1;31mHello\x1b[0m \xC9\xCD\xBB\r\nline two   \r\n");
    console.DrawStatusLine(9, StatusInfo{});
    ASSERT_TRUE(console.DumpScreen().ok());

    std::string expected = "Hello \xC9\xCD\xBB\nline two\n";
    for (int row = 3; row <= 23; ++row) expected += "\n";
    // The page's own text ends in a blank after "Time", which the dump trims.
    expected += " Alt-H=HangUp   Alt-C=Chat  Alt-J=Jump To Dos   \x18\x19=Adjust Time\n";
    expected += " F1=Normal   F2=Call Data   F3=Xfer Data   F5=Msg Data   F9=Help\n";
    EXPECT_EQ(ReadText(dump), expected);

    // The sv suffix keeps the length, so the NUL and the "!" after it are shown; a plain literal
    // would stop at the NUL.
    console.Show("\x1b[2Jfarewell\0!"sv);
  }
  // The block's end destroyed the console, so this reads the destructor's dump, with the NUL
  // turned into a blank.
  const std::string at_end = ReadText(dump);
  EXPECT_EQ(at_end.substr(0, 11), "farewell !\n");
  EXPECT_FALSE(env->FileExists(dump + ".new"));
}

TEST_F(ScreenConsoleTest, DumpToAMissingDirectoryFailsAndLeavesNothing) {
  ScreenConsole console(*env, {.dump_path = dir.File("no/such/screen.txt")});
  EXPECT_FALSE(console.DumpScreen().ok());
  ScreenConsole without(*env, {});
  // With no dump path there is nothing to write, and that counts as success.
  EXPECT_TRUE(without.DumpScreen().ok());
}

}  // namespace
}  // namespace jolto::testing
