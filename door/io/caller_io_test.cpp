// Caller output and time checks at the local console.
#include "door/io/caller_io.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/testing/fault_env.h"

namespace jolto {
namespace {

class CallerIoTest : public ::testing::Test {
 protected:
  CallerIoTest() : env_(*real_), console_(out_), io_(env_, state_, console_) {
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
  EXPECT_EQ(io_.LineCount(), 2);
  Shown();
  io_.SetColor(7);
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
    io_.ResetDoorIo();
    SetTimeLeft(c.left);
    EXPECT_EQ(io_.CheckTime(), c.in_time) << c.left;
    EXPECT_EQ(Shown(), c.shown) << c.left;
    io_.CheckTime();
    EXPECT_EQ(Shown(), "") << "repeated at " << c.left;
  }
}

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
  SetClock(12, 0, 10);
  EXPECT_FALSE(io_.CheckOnline());
  EXPECT_FALSE(state_.OnlineFlag);
  SetClock(11, 0, 0);  // even if the clock went back, the signal stays cleared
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
    io_.SetLineCount(5);
    io_.SendNewLine();
    EXPECT_EQ(io_.LineCount(), 1) << length;
  }
  // From the command line nobody reads the screen, so the count just runs on.
  state_.CommandLineMode = true;
  io_.SetLineCount(5);
  io_.SendNewLine();
  EXPECT_EQ(io_.LineCount(), 6);
}

}  // namespace
}  // namespace jolto
