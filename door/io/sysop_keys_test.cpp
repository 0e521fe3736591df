// The sysop's keys: the status pages, the time keys, the hang-up, the chat with its line rules
// and time accounting, and the chat refused at the local console.
#include "door/io/sysop_keys.h"

#include <gtest/gtest.h>

#include "door/console/local_key.h"
#include "door/io/caller_test_fixture.h"

namespace jolto::testing {
namespace {

// For a row of blanks find_last_not_of gives npos, and adding one wraps it to zero, so the whole
// row is erased and an empty string comes back.
std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Gives each status page known values from the caller's record, and wires the keys to the
// fixture's caller.
class SysopKeysTest : public CallerFixture {
 protected:
  SysopKeysTest() {
    RaUser& u = exit_info.ExitUser;
    u.RaUserName = "Ann Caller";
    u.City = "Springfield";
    u.SecurityLevel = 100;
    u.HomePhone = "555-0100";
    u.DataPhone = "555-0199";
    u.LastTime = "21:30";
    u.LastDate = "03-14-94";
    u.TimesCalled = 42;
    u.Uploads = 3;
    u.UploadKb = 120;
    u.Downloads = 7;
    u.DownloadKb = 900;
    u.MsgsPosted = 12;
    u.HighMsgRead = 345;
    u.Group = 2;
    u.NetmailCredit = 50;
    u.NetmailPending = 5;
    exit_info.ExitSpeed = 2400;
    exit_info.TimeLimitMinutes = 60;
    // With this, keys that io reads itself, such as Alt-C during a prompt, reach the object under
    // test.
    io.SetSysopSide(&sysop);
  }

  std::string Row(int row) { return Trimmed(console.screen().RowText(row)); }

  // Declared before sysop, which keeps a reference to it: members are destroyed in reverse order,
  // so the record outlives its user.
  RaExitInfo exit_info;
  SysopKeys sysop{io, exit_info};
};

// F1 comes last in the table because page 1 is also the starting page; only after another page
// does its key show a real switch.
TEST_F(SysopKeysTest, TheFunctionKeysShowTheirPages) {
  struct Case {
    uint8_t scan;
    int page;
    const char* row24;
    const char* row25;
  } cases[] = {
      {kScanF2, 2, "Voice# 555-0100       Last Call 21:30 on 03-14-94",
       "Data # 555-0199       Times Called 42"},
      {kScanF3, 3, "Uploads 120k, 3 Files                  Downloads 900k, 7 Files", ""},
      {kScanF5, 5, "Msgs Posted: 12    High Read: 345    Group: 2",
       "NetMail Credit: 50    Pending: 5"},
      {kScanF9, 9, " Alt-H=HangUp   Alt-C=Chat  Alt-J=Jump To Dos   \x18\x19=Adjust Time",
       " F1=Normal   F2=Call Data   F3=Xfer Data   F5=Msg Data   F9=Help"},
      {kScanF1, 1, "Ann Caller from Springfield at 2400 Baud",
       "Security 100  Time: 60 Minutes                 (F9)= Help"},
  };
  for (const Case& c : cases) {
    sysop.SysopKey(c.scan);
    EXPECT_EQ(sysop.StatusPage(), c.page);
    EXPECT_EQ(Row(24), c.row24) << c.page;
    EXPECT_EQ(Row(25), c.row25) << c.page;
  }
  sysop.SysopKey(kScanF2);
  sysop.SysopKey(/* Alt-X */ 45);
  EXPECT_EQ(sysop.StatusPage(), 2) << "other keys do nothing";
}

TEST_F(SysopKeysTest, TheArrowsGiveAndTakeMinutesHereAndInTheBbsLimit) {
  // Three minutes up and one down leave two: 120 seconds more here, and 60 + 2 = 62 for the BBS.
  const int64_t left = io.TimeLeftSecs();
  for (uint8_t scan : {kScanUp, kScanUp, kScanUp, kScanDown}) sysop.SysopKey(scan);
  EXPECT_EQ(io.TimeLeftSecs(), left + 120);
  EXPECT_EQ(exit_info.TimeLimitMinutes, 62);
  EXPECT_EQ(Row(25), "Security 100  Time: 62 Minutes                 (F9)= Help");

  // The BBS's word neither wraps below nothing nor above its top.
  exit_info.TimeLimitMinutes = 0;
  sysop.SysopKey(kScanDown);
  EXPECT_EQ(exit_info.TimeLimitMinutes, 0);
  exit_info.TimeLimitMinutes = UINT16_MAX;
  sysop.SysopKey(kScanUp);
  EXPECT_EQ(exit_info.TimeLimitMinutes, UINT16_MAX);
}

TEST_F(SysopKeysTest, LessThanAMinuteLeftShowsNoMinutes) {
  // Starting the limit now leaves at most 59 seconds, which is no whole minute; F1 is pressed to
  // draw the row again.
  state.LimitStartSecs = io.SecondsNow();
  state.TimeLimitSecs = 59;
  sysop.SysopKey(kScanF1);
  EXPECT_EQ(Row(25), "Security 100  Time: 0 Minutes                 (F9)= Help");
}

TEST_F(SysopKeysTest, AltHCutsTheCallerOffWithoutAWord) {
  Connect();
  sysop.SysopKey(kScanAltH);
  EXPECT_FALSE(state.OnlineFlag);
}

// There is no Connect here, so the remote port stays zero and Alt-C takes the refusing branch.
TEST_F(SysopKeysTest, AtTheLocalConsoleTheChatIsRefused) {
  // The x comes ahead of Enter to show that the pause swallows other keys and ends only on Enter;
  // both are gone afterwards.
  console.PushKey({'x', 0});
  console.PushKey({13, 0});
  sysop.SysopKey(kScanAltC);
  EXPECT_EQ(Row(3), "Talking to yourself?");
  EXPECT_EQ(Row(4), "Chat not allowed in local mode!");
  EXPECT_EQ(Row(6), "Press Enter to Continue");
  EXPECT_FALSE(console.KeyWaiting()) << "Enter ended the pause";
  EXPECT_FALSE(io.ChatActive());
}

// The chat tests need a connected caller, or Alt-C would be refused, and a clock that moves on
// while the chat waits, so that the timed keys fall due.
class ChatTest : public SysopKeysTest {
 protected:
  void SetUp() override {
    env.SetAdvancingClock(true);
    Connect();
  }
  // The sysop presses Esc this many seconds after the chat began.
  void EndAfter(uint64_t seconds) { console.TypeAt(env.MonotonicMs() + seconds * 1000, {27, 0}); }
};

TEST_F(ChatTest, BothSidesShareOneLineThatBreaksAtItsEndAndAtLateBlanks) {
  // Typed before the chat: 85 letters, then a word and a blank at column 66 or later.
  caller.Send(std::string(85, 'a') + "\r" + std::string(66, 'b') + " c\x1b" + "d");
  EndAfter(5);
  sysop.SysopKey(kScanAltC);
  // The caller's own Esc did not end the chat, and the sysop's ended it without cutting the caller
  // off.
  EXPECT_TRUE(state.OnlineFlag);
  ASSERT_TRUE(caller.WaitForText("Chat is now over")) << Screen();
  const std::string screen = Screen();
  // The 81st letter finds column 80 and starts a new line, leaving five there. After the 66 b's
  // the blank stands at column 66, so it becomes a line break and is not sent. The caller's Esc is
  // dropped, which joins c and d.
  EXPECT_NE(screen.find("Chat With Sysop Started\n\n" + std::string(80, 'a') + "\naaaaa\n" +
                        std::string(66, 'b') + "\ncd\n"),
            std::string::npos)
      << screen;
}

// Del wipes the c, the up and left arrows are ignored, and the d lands right after the b.
TEST_F(ChatTest, TheCallersDelIsBackspaceAndHisCursorKeysMoveNothing) {
  caller.Send(
      "abc\x7f\x1b[A\x1bOD"
      "d");
  EndAfter(5);
  sysop.SysopKey(kScanAltC);
  ASSERT_TRUE(caller.WaitForText("Chat is now over")) << Screen();
  EXPECT_NE(Screen().find("Chat With Sysop Started\n\nabd\n"), std::string::npos) << Screen();
}

// The sysop opens the chat while the caller is at a prompt, halfway through his answer: when
// the sysop ends it, the prompt is back with what he had typed, and he goes on typing.
TEST_F(ChatTest, WhenTheChatIsOverTheCallerFindsTheScreenHeWasAt) {
  const struct {
    const char* what;
    bool ansi;
  } cases[] = {{"a teletype", false}, {"an ANSI screen", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTerminal([&](CallerTerminal& t) { t.Ansi = c.ansi; });
    std::string typed;
    // The prompt runs as the door's side while the test plays caller and sysop; typed may be read
    // only after Finish.
    Door([&] {
      io.ClearScreen();
      io.SendLine("Your Options");
      io.SendStr("Your name? ");
      typed = io.InputLine("", 20);
    });
    // Waiting for the prompt and then for the echo makes sure the answer is half typed before
    // Alt-C falls due.
    Take("Your name? ");
    caller.Send("Jo");
    Take("Jo");
    console.TypeAt(env.MonotonicMs() + 1000, {0, kScanAltC});
    // Both times count from about the same moment, so the chat opens after one second and closes
    // after three.
    EndAfter(3);
    // The search starts at the chat's closing line, because the prompt and the Jo were already
    // sent once before the chat.
    ASSERT_TRUE(caller.WaitFor([&] {
      const std::string& got = caller.received();
      const size_t over = got.rfind("Chat is now over");
      return over != std::string::npos && got.find("Your name? Jo", over) != std::string::npos;
    })) << caller.received();
    // Sent only once the prompt is back; any earlier and the chat would take these keys.
    caller.Send("e\r");
    Finish();
    EXPECT_EQ(typed, "Joe");
    ASSERT_TRUE(caller.WaitForText("Your name? Joe")) << Screen();
    // An ANSI caller's kept screen begins with its erase, so the menu stands at the top again; a
    // teletype can only scroll on.
    if (c.ansi) {
      EXPECT_EQ(Trimmed(caller.Row(1)), "Your Options");
      EXPECT_EQ(Trimmed(caller.Row(2)), "Your name? Joe");
    } else {
      // Below the chat's end and the two blank lines of a new page.
      EXPECT_NE(Screen().find("Chat is now over\n\n\n\nYour Options\nYour name? Joe\n"),
                std::string::npos)
          << Screen();
    }
  }
}

// Colour 10 is bright green, sent as 1;32 for the caller, and 11 is bright cyan, sent as 1;36 for
// the sysop.
TEST_F(ChatTest, EachSideTypesInItsColour) {
  SetTerminal([](CallerTerminal& t) { t.Ansi = true; });
  caller.Send("c");
  console.TypeAt(env.MonotonicMs() + 2000, {'S', 0});
  EndAfter(4);
  sysop.SysopKey(kScanAltC);
  const std::string got = Take("Chat is now over");
  EXPECT_NE(got.find("\x1b[0;1;32;40mc"), std::string::npos);
  EXPECT_NE(got.find("\x1b[0;1;36;40mS"), std::string::npos);
  EXPECT_TRUE(got.starts_with("\x1b[40m\x1b[1H\x1b[2JChat With Sysop Started")) << got;
}

TEST_F(ChatTest, ChatTimeIsGivenBackInSecondsHereAndWholeMinutesToTheBbs) {
  const int64_t left = io.TimeLeftSecs();
  EndAfter(150);
  sysop.SysopKey(kScanAltC);
  // The limit grows by the 150 seconds the chat took, so the time left is what it was before.
  EXPECT_EQ(io.TimeLeftSecs(), left);
  EXPECT_EQ(state.TimeLimitSecs, 3600 + 150);
  EXPECT_EQ(exit_info.TimeLimitMinutes, 62);
  EXPECT_FALSE(io.ChatActive());
}

TEST_F(ChatTest, InAChatAltCDoesNothingAndTheOtherKeysWork) {
  console.TypeAt(env.MonotonicMs() + 1000, {0, kScanAltC});
  console.TypeAt(env.MonotonicMs() + 2000, {0, kScanF2});
  EndAfter(3);
  sysop.SysopKey(kScanAltC);
  // F2 went through the chat to the status line, while Alt-C before it was held back.
  EXPECT_EQ(sysop.StatusPage(), 2);
  EXPECT_EQ(Row(24), "Voice# 555-0100       Last Call 21:30 on 03-14-94");
  // A second chat would send its opening line again, and the first and last places found would
  // differ.
  EXPECT_EQ(caller.received().find("Chat With Sysop Started"),
            caller.received().rfind("Chat With Sysop Started"))
      << "one chat";
}

TEST_F(ChatTest, AltHInAChatEndsItAtOnce) {
  // A pseudo-terminal keeps its carrier when the sysop hangs up: the chat must not.
  console.TypeAt(env.MonotonicMs() + 1000, {0, kScanAltH});
  // A fallback: were the hang-up missed, this Esc would still end the chat, but some hundred
  // seconds would be credited and the bound below exceeded.
  EndAfter(100);
  sysop.SysopKey(kScanAltC);
  EXPECT_FALSE(state.OnlineFlag);
  EXPECT_FALSE(io.ChatActive());
  EXPECT_LT(state.TimeLimitSecs, 3600 + 10) << "the chat went on after the hang-up";
}

// No Esc is set here, so only the lost carrier can end the chat.
TEST_F(ChatTest, TheCallerHangingUpEndsTheChat) {
  Door([&] { sysop.SysopKey(kScanAltC); });
  // The line must not drop before the chat has opened, so the test waits for its first words.
  Take("Chat With Sysop Started");
  caller.HangUp();
  Finish();
  EXPECT_FALSE(state.OnlineFlag);
  EXPECT_FALSE(io.ChatActive());
}

}  // namespace
}  // namespace jolto::testing
