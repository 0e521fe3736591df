// The status line's pages, byte for byte, and what drawing one leaves behind.
#include "door/console/status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto::testing {
namespace {

// Checks the status pages through DrawStatusLine on a VirtualScreen, comparing complete 80-column
// rows. Caller gives one filled-in record, and each page case uses it as it is or with a few
// fields changed by With. The parameterized test covers text and colour for every case, while the
// two tests after it cover what drawing must leave alone and how an overlong row is cut.
StatusInfo Caller() {
  StatusInfo info;
  info.name = "Ann Caller";
  info.location = "Springfield, IL";
  info.speed = 14400;
  info.security = 100;
  info.time_left_secs = 1830;
  info.ansi = true;
  info.voice = "555-0100";
  info.data = "555-0199";
  info.last_call_time = "21:30";
  info.last_call_date = "03-14-94";
  info.times_called = 42;
  info.uploads = 3;
  info.upload_kb = 120;
  info.downloads = 17;
  info.download_kb = 2048;
  info.msgs_posted = 12;
  info.high_read = 4711;
  info.group = 2;
  info.netmail_credit = 50;
  info.pending = 5;
  return info;
}

// Pads to the full width, so stray characters after the text fail the comparison. The text must
// not exceed 80 characters: the subtraction is unsigned and would wrap to a huge count.
std::string Row(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// One drawing and its expected rows, given without padding; name becomes the last part of the
// test's name.
struct PageCase {
  const char* name;
  int page;
  StatusInfo info;
  std::string row24;
  std::string row25;
};

// Each call starts from a fresh Caller, so changes do not carry over between cases. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture.
StatusInfo With(void (*change)(StatusInfo&)) {
  StatusInfo info = Caller();
  change(info);
  return info;
}

class StatusPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(StatusPageTest, DrawsBothRows) {
  const PageCase& c = GetParam();
  VirtualScreen screen;
  DrawStatusLine(screen, c.page, c.info);
  EXPECT_EQ(screen.RowText(24), Row(c.row24));
  EXPECT_EQ(screen.RowText(25), Row(c.row25));
  for (int row : {24, 25}) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Blank cells are checked too, since the grey bar must span the full width. ASSERT stops at
      // the first wrong cell instead of reporting up to 160.
      ASSERT_EQ(screen.At(column, row).attr, 0x70) << column << "," << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, StatusPageTest,
    ::testing::Values(
        PageCase{"NormalAnsi", 1, Caller(), "Ann Caller from Springfield, IL at 14400 Baud",
                 "Security 100  Time: 30 Minutes      (Ansi)     (F9)= Help"},
        PageCase{"NormalPlain", 1, With([](StatusInfo& i) { i.ansi = false; }),
                 "Ann Caller from Springfield, IL at 14400 Baud",
                 "Security 100  Time: 30 Minutes                 (F9)= Help"},
        PageCase{"UnderAMinuteLeft", 1, With([](StatusInfo& i) { i.time_left_secs = 59; }),
                 "Ann Caller from Springfield, IL at 14400 Baud",
                 "Security 100  Time: 0 Minutes      (Ansi)     (F9)= Help"},
        PageCase{"CommandLineMode", 1, With([](StatusInfo& i) {
                   // Batch mode replaces the time, the Ansi mark and the F9 hint, although the
                   // record still has time left.
                   i.command_line_mode = true;
                   i.speed = 0;
                 }),
                 "Ann Caller from Springfield, IL at 0 Baud", "Security 100 Batch Mode"},
        PageCase{"CallData", 2, Caller(), "Voice# 555-0100       Last Call 21:30 on 03-14-94",
                 "Data # 555-0199       Times Called 42"},
        PageCase{"CallDataFullNumbers", 2, With([](StatusInfo& i) {
                   // This number is exactly 15 characters, the field's width, so it gets no
                   // padding and "Last Call" follows directly. The empty data number is the other
                   // end: 15 blanks.
                   i.voice = "+1-217-555-0100";
                   i.data = "";
                 }),
                 "Voice# +1-217-555-0100Last Call 21:30 on 03-14-94",
                 "Data #                Times Called 42"},
        PageCase{"TransferData", 3, Caller(),
                 "Uploads 120k, 3 Files                  Downloads 2048k, 17 Files", ""},
        PageCase{"MessageData", 5, Caller(), "Msgs Posted: 12    High Read: 4711    Group: 2",
                 "NetMail Credit: 50    Pending: 5"},
        PageCase{"Help", 9, Caller(),
                 " Alt-H=HangUp   Alt-C=Chat  Alt-J=Jump To Dos   \x18\x19=Adjust Time ",
                 " F1=Normal   F2=Call Data   F3=Xfer Data   F5=Msg Data   F9=Help"},
        PageCase{"NoSuchPageIsBlank", 4, Caller(), "", ""}),
    [](const ::testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

TEST(StatusLineTest, LeavesTheOutputWindowCursorAndColourAsTheyWere) {
  VirtualScreen screen;
  screen.Window(1, 1, 80, 23);
  // A colour and position that drawing does not itself use, so finding them again means they were
  // restored rather than left by chance.
  screen.SetTextAttr(0x1E);
  screen.GotoXY(33, 17);
  DrawStatusLine(screen, 1, Caller());
  EXPECT_EQ(screen.window(), (ScreenWindow{1, 1, 80, 23}));
  EXPECT_EQ(screen.WhereX(), 33);
  EXPECT_EQ(screen.WhereY(), 17);
  EXPECT_EQ(screen.TextAttr(), 0x1E);
  // The first drawing also makes the output window, from a full screen.
  VirtualScreen fresh;
  // No window is set beforehand here, so the 1 to 23 window can come just from the drawing.
  DrawStatusLine(fresh, 9, Caller());
  EXPECT_EQ(fresh.window(), (ScreenWindow{1, 1, 80, 23}));
}

TEST(StatusLineTest, ALongNameIsCutAtTheEdgeAndNeverScrollsTheFirstRowAway) {
  StatusInfo info = Caller();
  // The full row would be 35 + 6 + 40 + 14 = 95 characters, 15 too many for the screen.
  info.name = std::string(35, 'N');
  info.location = std::string(40, 'L');
  VirtualScreen screen;
  DrawStatusLine(screen, 1, info);
  // The name and " from " take 41 columns, which leaves 39 of the 40 L's; the speed is cut off
  // entirely.
  EXPECT_EQ(screen.RowText(24), std::string(35, 'N') + " from " + std::string(39, 'L'));
  // Had the first row wrapped, its remainder would show up here.
  EXPECT_EQ(screen.RowText(25), Row("Security 100  Time: 30 Minutes      (Ansi)     (F9)= Help"));
}

}  // namespace
}  // namespace jolto::testing
