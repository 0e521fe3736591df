// Caller output and input with the time, carrier and inactivity checks, at the local console and
// for a caller on a pseudo-terminal or a socket.
#include "door/io/caller_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "common/testing/fault_env.h"
#include "common/testing/glibc_cp437.h"
#include "common/testing/telnet_peer.h"
#include "door/io/caller_test_fixture.h"
#include "door/io/prompts.h"
#include "door/line/line_test_fixture.h"

namespace jolto {
namespace {

// Runs a CallerIo for a caller at the local console, with output caught in a string and a clock
// that moves only when a test sets it. A test sets the clock or the limit, calls a check, then
// compares what Shown() drained. Member order matters: env_ wraps *real_, console_ writes to out_,
// and io_ is built from env_, state_ and console_, so each must be declared after what it uses.
class CallerIoTest : public ::testing::Test {
 protected:
  CallerIoTest() : env_(*real_), console_(out_), io_(env_, state_, console_) {
    // The clock is set before SetTimeLeft, which stores the current second as the start of the
    // limit. LoginDay equals SetClock's default day, so seconds count from midnight of the login
    // day.
    SetClock(12, 0, 0);
    CallerTerminal t;
    t.LoginDay = 14;
    io_.SetTerminal(t);
    io_.ResetDoorIo();
    SetTimeLeft(3600);
  }

  void SetClock(int hour, int minute, int second, int day = 14) {
    LocalTime now;
    now.year = 1992;
    now.month = 2;
    now.day = day;
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    env_.SetNow(now);
  }

  // Changes a copy of the current settings, so that LoginDay and the others survive.
  void UseAnsi(bool ansi) {
    CallerTerminal t = io_.Terminal();
    t.Ansi = ansi;
    io_.SetTerminal(t);
  }

  // The limit started now; the caller has `left` seconds.
  void SetTimeLeft(int32_t left) {
    state_.LimitStartSecs = io_.SecondsNow();
    state_.TimeLimitSecs = left;
  }

  // Empties the stream as it reads it, so each call returns only what came since the one before. A
  // call whose result is ignored just discards output.
  std::string Shown() {
    std::string s = out_.str();
    out_.str("");
    return s;
  }

  std::unique_ptr<Env> real_ = NewPosixEnv();
  FaultEnv env_;
  std::ostringstream out_;
  StreamConsole console_;
  DoorIoState state_;
  CallerIo io_;
};

// PC attributes and ANSI number the colours in a different bit order: blue is 1 in the first and 4
// in the second, so foreground 1 gives 34. Values from 8 up carry an extra bit, bold for the
// foreground and blink for the background: 4 on 12 becomes 5 for blink, 31 for red and 41 for 12 -
// 8 = 4. The leading 0 drops bold or blink left by an earlier colour.
TEST(AnsiColorStringTest, BuildsTheSequenceOfAPcAttribute) {
  struct Case {
    int fg, bg;
    const char* want;
  } cases[] = {
      {7, 0, "\x1b[0;37;40m"},    {15, 0, "\x1b[0;1;37;40m"}, {15, 1, "\x1b[0;1;37;44m"},
      {1, 0, "\x1b[0;34;40m"},    {3, 4, "\x1b[0;36;41m"},    {6, 2, "\x1b[0;33;42m"},
      {4, 12, "\x1b[0;5;31;41m"}, {11, 0, "\x1b[0;1;36;40m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiColorString(c.fg, c.bg), c.want) << c.fg << " on " << c.bg;
  }
}

TEST_F(CallerIoTest, ColoursAndClearScreenReachOnlyAnsiCallers) {
  io_.SetColor(0x1F);
  io_.ClearScreen();
  EXPECT_EQ(Shown(), "");

  UseAnsi(true);
  io_.SendNewLine();
  io_.SendNewLine();
  // Two line ends counted from 0: the ClearScreen sent before ANSI was on left the count alone, or
  // this would be 3.
  EXPECT_EQ(io_.LineCount(), 2);
  Shown();
  io_.SetColor(7);
  // The low four bits are the foreground and the high ones the background: 0x1F is 15 on 1, bright
  // white on blue.
  io_.SetColor(0x1F);
  io_.ClearScreen();
  EXPECT_EQ(Shown(), "\x1b[0;37;40m\x1b[0;1;37;44m\x1b[40m\x1b[1H\x1b[2J");
  EXPECT_EQ(io_.LineCount(), 1);
}

TEST_F(CallerIoTest, SendLineEndsWithCrLf) {
  io_.SendLine("Packing BBSID.QWK");
  io_.SendStr("no end");
  EXPECT_EQ(Shown(), "Packing BBSID.QWK\r\nno end");
}

TEST_F(CallerIoTest, NothingIsShownOnceTheStopSignalIsCleared) {
  state_.OnlineFlag = false;
  io_.SendStr("lost");
  EXPECT_EQ(Shown(), "");
}

// The thresholds are strict: exactly 120 seconds gives no warning and exactly 60 still gives the
// two-minute one, while 0 already counts as exceeded.
TEST_F(CallerIoTest, TimeWarningsComeOnceEachAtTheirThresholds) {
  struct Case {
    int32_t left;
    bool in_time;
    const char* shown;
  } cases[] = {
      {120, true, ""},
      {119, true, "Warning less than 2 minutes remaining\r\n"},
      {60, true, "Warning less than 2 minutes remaining\r\n"},
      {59, true, "Warning less than 1 minute remaining\r\n"},
      {1, true, "Warning less than 1 minute remaining\r\n"},
      {0, false, "Time Limit Exceeded\r\n"},
      {-5, false, "Time Limit Exceeded\r\n"},
  };
  for (const auto& c : cases) {
    // Forgets the messages already given. Without it the case of 60 would stay silent, since 119
    // has just shown the same warning.
    io_.ResetDoorIo();
    SetTimeLeft(c.left);
    EXPECT_EQ(io_.CheckTime(), c.in_time) << c.left;
    EXPECT_EQ(Shown(), c.shown) << c.left;
    io_.CheckTime();
    EXPECT_EQ(Shown(), "") << "repeated at " << c.left;
  }
}

// The two warnings are remembered separately. At 50 seconds only the one-minute text comes, and
// the two-minute one is not marked as given, so it still appears when the time left rises to 100.
TEST_F(CallerIoTest, ACallerBelowOneMinuteGetsOnlyThatWarning) {
  SetTimeLeft(50);
  io_.CheckTime();
  SetTimeLeft(100);
  io_.CheckTime();
  EXPECT_EQ(Shown(),
            "Warning less than 1 minute remaining\r\nWarning less than 2 minutes remaining\r\n");
  io_.ResetDoorIo();
  SetTimeLeft(50);
  io_.CheckTime();
  SetTimeLeft(40);
  io_.CheckTime();
  EXPECT_EQ(Shown(), "Warning less than 1 minute remaining\r\n");
}

TEST_F(CallerIoTest, CheckOnlineClearsTheStopSignalWhenTimeIsUp) {
  SetTimeLeft(10);
  EXPECT_TRUE(io_.CheckOnline());
  EXPECT_TRUE(state_.OnlineFlag);
  // Ten seconds after a limit of ten began, exactly 0 are left, which is enough to end the call.
  SetClock(12, 0, 10);
  EXPECT_FALSE(io_.CheckOnline());
  EXPECT_FALSE(state_.OnlineFlag);
  SetClock(11, 0, 0);  // even if the clock went back, the signal stays cleared
  // The time left is 3610 seconds again here, so only the flag is compared, not the result of the
  // check.
  io_.CheckOnline();
  EXPECT_FALSE(state_.OnlineFlag);
}

// A hang-up or stop signal from outside: the caller is gone, with time left.
class AskedStop : public StopSource {
 public:
  bool StopRequested() override { return asked; }
  bool asked = false;
};

TEST_F(CallerIoTest, AStopFromOutsideClearsTheStopSignalAtTheNextCheck) {
  AskedStop stop;
  io_.SetStopSource(&stop);
  EXPECT_TRUE(io_.CheckOnline());
  stop.asked = true;
  EXPECT_TRUE(state_.OnlineFlag) << "only a check reads the request";
  EXPECT_FALSE(io_.CheckOnline());
  EXPECT_FALSE(state_.OnlineFlag);
  EXPECT_EQ(Shown(), "") << "no time message for a stop";
}

// 23:59:50 is 86390 seconds into the login day. Ten past midnight on day 15 is 86400 + 10, so 20
// seconds have gone and 600 - 20 = 580 remain.
TEST_F(CallerIoTest, TheClockKeepsCountingPastMidnight) {
  SetClock(23, 59, 50);
  SetTimeLeft(600);
  EXPECT_EQ(io_.SecondsNow(), 86390);
  SetClock(0, 0, 10, 15);
  EXPECT_EQ(io_.SecondsNow(), 86410);
  EXPECT_EQ(io_.TimeLeftSecs(), 580);
}

TEST_F(CallerIoTest, EveryLineIsAScreenfulForAVeryShortScreen) {
  for (uint16_t length : {uint16_t{0}, uint16_t{1}}) {
    CallerTerminal t = io_.Terminal();
    t.ScreenLength = length;
    t.PauseEachScreen = true;
    io_.SetTerminal(t);
    // A count already past the screen length must restart at 1 after the next line end rather than
    // run on to 6.
    io_.SetLineCount(5);
    io_.SendNewLine();
    EXPECT_EQ(io_.LineCount(), 1) << length;
  }
  // From the command line nobody reads the screen, so the count just runs on.
  state_.CommandLineMode = true;
  // The length of 1 and the pause setting from the last round still apply, so CommandLineMode
  // alone makes the difference.
  io_.SetLineCount(5);
  io_.SendNewLine();
  EXPECT_EQ(io_.LineCount(), 6);
}

// The warning needs fewer than 30 seconds left: at 90 of 120 there are exactly 30 and nothing is
// shown, at 91 there are 29. It is not repeated at 119, and the end at 120 has no text of its own.
TEST_F(CallerIoTest, InactivityWarnsWithThirtySecondsLeftAndEndsAtTheDeadline) {
  CallerTerminal t = io_.Terminal();
  t.InactivitySeconds = 120;
  io_.SetTerminal(t);
  io_.ResetInactivity();
  struct Step {
    int second;
    const char* shown;
    bool online;
  } steps[] = {
      {90, "", true},
      {91, "\r\nYou are about to be logged off for inactivity!\r\n\r\n", true},
      {119, "", true},
      {120, "", false},
  };
  for (const Step& step : steps) {
    SetClock(12, step.second / 60, step.second % 60);
    io_.CheckInactivity();
    EXPECT_EQ(Shown(), step.shown) << step.second;
    EXPECT_EQ(state_.OnlineFlag, step.online) << step.second;
  }
  // A key starts the count again.
  state_.OnlineFlag = true;
  io_.ResetInactivity();
  // The clock stood at 12:02:00 when the count restarted, so this is 90 seconds later, just short
  // of the warning.
  SetClock(12, 3, 30);
  io_.CheckInactivity();
  EXPECT_TRUE(state_.OnlineFlag);
  EXPECT_EQ(Shown(), "");

  t.InactivitySeconds = 0;
  io_.SetTerminal(t);
  io_.ResetInactivity();
  SetClock(18, 0, 0);
  io_.CheckInactivity();
  EXPECT_TRUE(state_.OnlineFlag) << "0 is no limit";
}

TEST_F(CallerIoTest, AHugeLimitNeitherWrapsNorRunsOut) {
  // What a drop file's largest minutes give, and the sysop's minute on top.
  state_.TimeLimitSecs = int64_t{INT32_MAX} + 60;
  EXPECT_GT(io_.TimeLeftSecs(), int64_t{INT32_MAX});
  EXPECT_TRUE(io_.CheckOnline());
  EXPECT_EQ(Shown(), "");
}

// Time left stands still during the chat. EndChat returns its length, 150 seconds, and adds it to
// the limit: 600 + 150 = 750, of which 150 have passed, so 600 remain.
TEST_F(CallerIoTest, AChatDoesNotCountAgainstTheCallerAndIsGivenBackAfterIt) {
  SetTimeLeft(600);
  io_.StartChat();
  SetClock(12, 2, 30);
  EXPECT_EQ(io_.TimeLeftSecs(), 600);
  EXPECT_EQ(io_.EndChat(), 150);
  EXPECT_EQ(io_.TimeLeftSecs(), 600);
  EXPECT_EQ(state_.TimeLimitSecs, 750);
}

TEST_F(CallerIoTest, AtTheLocalConsoleThereIsNoCarrierToLose) {
  // Nothing is asked of a line: the online check is the time check.
  EXPECT_TRUE(io_.CheckOnline());
  SetTimeLeft(0);
  EXPECT_FALSE(io_.CheckOnline());
}

}  // namespace

namespace testing {
namespace {

// The side of the sysop: extended keys counted.
class RecordingSysop : public SysopSide {
 public:
  void SysopKey(uint8_t scan) override { keys.push_back(scan); }
  void DrawStatusLine() override {}
  std::vector<uint8_t> keys;
};

class RemoteIoTest : public CallerFixture {
 protected:
  // Connect uses ASSERT, which cannot stop a test from a constructor. In SetUp a failed one keeps
  // the test body from running without a line.
  void SetUp() override { Connect(); }
};

TEST_F(RemoteIoTest, LocalKeysComeFirstAndExtendedOnesGoToTheSysop) {
  RecordingSysop sysop;
  io.SetSysopSide(&sysop);
  // Sent before either local key is pushed, yet read last.
  caller.Send("r");
  console.PushKey({0, kScanF2});
  console.PushKey({'l', 0});
  uint8_t key = 0;
  // The call uses up F2 and reports no key, although 'l' is already waiting behind it.
  EXPECT_FALSE(io.GetKey(&key)) << "an extended key is no key";
  EXPECT_EQ(sysop.keys, std::vector<uint8_t>{kScanF2});
  ASSERT_TRUE(io.WaitKey(&key, false));
  EXPECT_EQ(key, 'l');
  ASSERT_TRUE(io.WaitKey(&key, false));
  EXPECT_EQ(key, 'r');
}

TEST_F(RemoteIoTest, TheCallerHangingUpEndsTheWaitsAndTheOutput) {
  caller.Send("ab");
  std::string typed;
  Door([&] { typed = io.InputLine("", 10); });
  // Waits for the echo, which shows that the door has read both keys before the line drops.
  Take("ab");
  caller.HangUp();
  Finish();
  EXPECT_EQ(typed, "ab") << "what was typed is kept";
  EXPECT_FALSE(state.OnlineFlag);
  EXPECT_FALSE(io.CheckOnline());
}

// Until the door waits in a poll, or the deadline.
bool UntilTheDoorWaits(CountingEnv& env) {
  // Real time, not the door's clock, so a door that never polls fails the test instead of hanging
  // it. The poll count is never set back, so this is only useful before the first wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (env.polls == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Builds its own environment instead of using the fixture, which turns real sleeping off: the
// bound below is in real seconds.
TEST(RemoteOutputTest, OutputToACallerWhoReadsNothingWaitsWithoutSpinning) {
  std::unique_ptr<Env> real = NewPosixEnv();
  CountingEnv env(*real);
  RecordingSink notices;
  ScreenConsole console(env, {});
  DoorIoState state;
  state.TimeLimitSecs = 3600;
  CallerIo io(env, state, console);
  state.LimitStartSecs = io.SecondsNow();
  PtyScreen caller;
  ASSERT_TRUE(caller.OpenPty());
  env.vars["JOLTO_COM1"] = caller.SlavePath();
  std::unique_ptr<CallerLine> line = OpenCallerLine(env, notices, 1);
  line->ComInit();
  state.RemotePort = 1;
  io.SetLine(line.get());

  // Until the join, failures must be EXPECT: an ASSERT would return with the thread still
  // joinable, and its destructor would end the process.
  std::thread door([&] { io.SendStr(std::string(1 << 20, 'x')); });
  // The line and the pseudo-terminal are full long before a megabyte; the door then waits.
  EXPECT_TRUE(UntilTheDoorWaits(env));
  const uint64_t start = real->MonotonicMs();
  caller.HangUp();
  door.join();
  const uint64_t seconds = (real->MonotonicMs() - start) / 1000;
  EXPECT_FALSE(state.OnlineFlag);
  // If the door ends within a second of the hang-up, at most 3 polls are allowed; each full second
  // adds one. A loop that polled without waiting would soon pass that.
  EXPECT_LE(env.polls, static_cast<int>(3 + seconds)) << "one wait per second at most";
}

// A socket's kernel queue tells what the peer has not read yet; a pseudo-terminal's does not.
TEST_F(CallerFixture, APagingCallerHoldsTheDoorAtEachScreenfulUntilHisOutputDrains) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // The door takes over pair[0], already open, and the test keeps pair[1] as the caller's end.
  env.vars["JOLTO_COM1"] = "fd:" + std::to_string(pair[0]);
  line = OpenCallerLine(env, notices, 1);
  line->ComInit();
  state.RemotePort = 1;
  io.SetLine(line.get());
  SetTerminal([](CallerTerminal& t) {
    t.ScreenLength = 3;
    t.PauseEachScreen = true;
  });
  // Nobody reads: the third line end waits for the drain until the caller hangs up.
  Door([&] {
    io.SendLine("1");
    io.SendLine("2");
    io.SendLine("3");
  });
  EXPECT_TRUE(UntilTheDoorWaits(env));
  ::close(pair[1]);  // the caller hangs up, which also ends a door that never waited
  Finish();
  EXPECT_FALSE(state.OnlineFlag) << "the door was still waiting for the drain";
  // The third line end filled the screen, so the count restarted even though the wait ended by a
  // hang-up.
  EXPECT_EQ(io.LineCount(), 1);
  // The line goes before the descriptor it works on is closed. io was given a plain pointer to it,
  // so nothing may use io for output after this.
  line.reset();
  ::close(pair[0]);
}

TEST_F(RemoteIoTest, ACallerWhoReadsGetsEveryScreenful) {
  SetTerminal([](CallerTerminal& t) {
    t.ScreenLength = 2;
    t.PauseEachScreen = true;
  });
  Door([&] {
    for (int i = 1; i <= 5; ++i) io.SendLine("line " + std::to_string(i));
  });
  // Take reads while the door runs, which lets the output drain at each pause. The exact text also
  // shows that pausing sends no prompt.
  EXPECT_EQ(Take("line 5\r\n"), "line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n");
  Finish();
  EXPECT_TRUE(state.OnlineFlag);
}

class InactivityTest : public CallerFixture {
 protected:
  void SetUp() override {
    // The door's waits move this clock forward, so minutes of idling pass at once.
    env.SetAdvancingClock(true);
    Connect();
  }
};

TEST_F(InactivityTest, AnIdleCallerIsWarnedThenLoggedOff) {
  SetTerminal([](CallerTerminal& t) { t.InactivitySeconds = 120; });
  io.ResetInactivity();
  const int32_t start = io.SecondsNow();
  uint8_t key = 0;
  EXPECT_FALSE(io.WaitKey(&key, true));
  EXPECT_EQ(io.SecondsNow() - start, 120);
  EXPECT_EQ(Take("inactivity!\r\n\r\n"),
            "\r\nYou are about to be logged off for inactivity!\r\n\r\n");
}

TEST_F(RemoteIoTest, AUtf8CallerGetsEveryByteAsItsCharacterWhileTheLocalScreenKeepsItsBytes) {
  std::string all;
  for (int b = 32; b < 256; ++b) {
    if (b != 127) all += static_cast<char>(b);
  }
  io.SetUtf8(true);
  // Every way out: byte by byte, a string, a screen file's block.
  io.SendChar(0xC9);
  io.SendStr(all.substr(0, 100));
  io.SendBlock(all.substr(100));
  io.SendNewLine();
  EXPECT_EQ(Take("\r\n"), testing::GlibcFromCp437("\xC9" + all + "\r\n"));
  // The control codes the screen does not act on are drawn, as on the PC's screen.
  io.SendChar(0x01);
  io.SendStr("\t\x0c\x7f");
  io.SendBlock("\x18\x1b[0m\a\b\r\n");
  EXPECT_EQ(Take("\r\n"), "\u263A\u25CB\u2640\u2302\u2191\x1b[0m\a\b\r\n");
  EXPECT_EQ(console.screen().RowText(1).substr(0, 4), "\xC9 !\"");
  // And back to bytes as they are.
  io.SetUtf8(false);
  io.SendLine("\xC9\xCD\xBB");
  EXPECT_EQ(Take("\r\n"), "\xC9\xCD\xBB\r\n");
}

TEST_F(RemoteIoTest, AUtf8CallersTypingComesBackInCodePage437HoweverTheReadsSplitIt) {
  io.SetUtf8(true);
  std::string typed;
  Door([&] { typed = io.InputLine("", 20); });
  // e acute split between two reads; the euro sign has no byte; a box corner.
  caller.Send("caf\xc3");
  EXPECT_EQ(Take("caf"), "caf");
  caller.Send("\xa9 \xe2\x82\xac\xe2\x95\x94\r");
  Finish();
  EXPECT_EQ(typed, "caf\x82 ?\xC9");
  EXPECT_EQ(Take("\r\n"), "\xc3\xa9 ?\xe2\x95\x94\r\n") << "the echo is his own characters";
}

// A telnet caller's window: the rows he reports are the screen's length, as he changes them;
// before any report the record's length stands.
TEST_F(CallerFixture, ATelnetCallersWindowGivesTheScreenItsLengthAndFollowsItsChanges) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  env.vars["JOLTO_COM1"] = "fd:" + std::to_string(pair[0]) + ",telnet";
  line = OpenCallerLine(env, notices, 1);
  line->ComInit();
  state.RemotePort = 1;
  io.SetLine(line.get());
  SetTerminal([](CallerTerminal& t) {
    t.ScreenLength = 24;
    t.PauseEachScreen = true;
  });
  TelnetPeer peer(pair[1]);
  // The lines of a screenful: the count restarts at 1 once its last line has drained, which
  // the caller reads meanwhile.
  const auto screenful = [&] {
    int lines = 0;
    const size_t from = peer.data().size();
    Door([&] {
      io.SetLineCount(1);
      do {
        io.SendLine("x");
        ++lines;
      } while (io.LineCount() != 1 && lines < 100);
      io.SendLine("done");
    });
    EXPECT_TRUE(peer.Until("done\r\n", from));
    Finish();
    return lines + 1;
  };
  const auto naws = [&](int rows) {
    EXPECT_TRUE(peer.SendWindow(80, rows));
    // The report is read by the door's next wait.
    EXPECT_TRUE(WaitUntil(*real, [&] {
      io.Wait(10);
      return io.WindowRows() == rows;
    }));
  };
  const struct {
    const char* what;
    int report;  // none when 0
    uint16_t length;
  } cases[] = {
      {"none yet: the record's", 0, 24},
      {"a report", 40, 40},
      {"a change", 12, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.report != 0) naws(c.report);
    EXPECT_EQ(io.ScreenLength(), c.length);
    EXPECT_EQ(screenful(), c.length);
  }
  EXPECT_EQ(io.Terminal().ScreenLength, 24) << "the record's length is not changed";
  line.reset();
  ::close(pair[0]);
  ::close(pair[1]);
}

// A call that ends while the caller is still on the line: the time runs out at a menu.
TEST_F(InactivityTest, TheTimeRunningOutAtAMenuKeepsItsWordsForTheCallerAndTheFarewellFollows) {
  state.TimeLimitSecs = 5;
  EXPECT_EQ(WaitHotKey(io, "QX\r"), 0);
  EXPECT_FALSE(state.OnlineFlag);
  io.SendLine("not sent: the call has ended");
  io.AllowLastWords();
  io.SendLine("Thank You For Using Jolto");
  io.DrainOutput();
  // The line ends go, as they always did: the words are what was lost.
  EXPECT_EQ(Take("Jolto\r\n"),
            "Warning less than 1 minute remaining\r\nTime Limit Exceeded\r\n\r\n"
            "Thank You For Using Jolto\r\n");
  // Once the door has dropped the line, nothing more, even where the host cannot drop it.
  io.SetDtr(false);
  io.AllowLastWords();
  io.SendLine("after the hang-up");
  EXPECT_EQ(Take("\r\n"), "\r\n");
}

// The farewell and the drain after it share the five seconds: a caller who is connected but
// reads nothing holds the door's end no longer, whether he said goodbye or his time ran out. A
// stop signal is his line lost: nothing is owed, and nothing is waited for.
TEST_F(CallerFixture, LastWordsWaitForTheLineFiveSecondsAtMost) {
  AskedStop stop;
  io.SetStopSource(&stop);
  const struct {
    const char* what;
    bool on_line;
    bool stopped;
    uint64_t least_ms;
  } cases[] = {
      {"he said goodbye", true, false, CallerIo::kLastWordsMs},
      {"the call ended at the door", false, false, CallerIo::kLastWordsMs},
      {"a stop signal", true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int small = 4096;
    ASSERT_EQ(::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    env.vars["JOLTO_COM1"] = "fd:" + std::to_string(pair[0]);
    line = OpenCallerLine(env, notices, 1);
    line->ComInit();
    state.RemotePort = 1;
    io.SetLine(line.get());
    io.ResetDoorIo();
    // The caller reads nothing: the line is full.
    const std::string block(4096, 'x');
    while (line->ComPutBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size()) > 0) {
    }
    stop.asked = c.stopped;
    state.OnlineFlag = c.on_line;
    io.CheckOnline();
    const uint64_t start = env.MonotonicMs();
    io.AllowLastWords();
    io.SendLine("Thank You For Using Jolto");
    io.SendBlock(std::string(8192, 'y'));
    io.DrainOutput();
    const uint64_t took = env.MonotonicMs() - start;
    EXPECT_GE(took, c.least_ms);
    EXPECT_LT(took, c.least_ms + 100);
    line.reset();
    ::close(pair[0]);
    ::close(pair[1]);
  }
  io.SetStopSource(nullptr);
}

// One WaitKey runs through the whole limit: the warnings appear as the time left drops below 120
// and then 60, and the wait ends when all 200 seconds are gone.
TEST_F(InactivityTest, WithoutAnInactivityLimitOnlyTheTimeLimitEndsTheWait) {
  state.TimeLimitSecs = 200;
  io.ResetInactivity();
  const int32_t start = io.SecondsNow();
  uint8_t key = 0;
  EXPECT_FALSE(io.WaitKey(&key, true));
  EXPECT_EQ(io.SecondsNow() - start, 200);
  const std::string got = Take("Time Limit Exceeded\r\n");
  EXPECT_EQ(got,
            "Warning less than 2 minutes remaining\r\nWarning less than 1 minute remaining\r\n"
            "Time Limit Exceeded\r\n");
}

}  // namespace
}  // namespace testing
}  // namespace jolto
