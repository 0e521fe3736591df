// For the caller I/O tests: the door's I/O with the local console in memory, on a clock whose
// waits pass without waiting, and a remote caller on a real pseudo-terminal, seen through a
// terminal emulator. What must wait for the caller's answer runs on a thread of its own while the
// test types as the caller; a test that fails half way hangs up, which ends every wait.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/testing/bbs_test_support.h"
#include "common/testing/pty_screen.h"
#include "door/console/screen_console.h"
#include "door/io/caller_io.h"
#include "door/line/open_caller_line.h"

namespace jolto::testing {

// Counts the door's waits, and lets a test act as the far end at a moment of the door's clock:
// before_poll sees each wait's timeout, so what is to come within it can be made to come.
class CountingEnv : public VarEnv {
 public:
  using VarEnv::VarEnv;
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override {
    ++polls;
    if (before_poll) before_poll(timeout_ms);
    return VarEnv::Poll(items, timeout_ms);
  }
  std::atomic<int> polls = 0;
  std::function<void(int timeout_ms)> before_poll;
};

// The local console in memory, with keys the sysop types at chosen moments of the door's clock.
class ScriptedConsole : public ScreenConsole {
 public:
  explicit ScriptedConsole(Env& env) : ScreenConsole(env, {}), env_(env) {}
  // at_ms: the door's monotonic clock.
  void TypeAt(uint64_t at_ms, LocalKey key) { scheduled_.push_back({at_ms, key}); }
  bool KeyWaiting() override {
    const uint64_t now = env_.MonotonicMs();
    while (!scheduled_.empty() && scheduled_.front().first <= now) {
      PushKey(scheduled_.front().second);
      scheduled_.pop_front();
    }
    return ScreenConsole::KeyWaiting();
  }

 private:
  Env& env_;
  std::deque<std::pair<uint64_t, LocalKey>> scheduled_;
};

class CallerFixture : public ::testing::Test {
 protected:
  CallerFixture() {
    env.SetRealSleep(false);
    LocalTime now;
    now.year = 1994;
    now.month = 3;
    now.day = 14;
    now.hour = 12;
    env.SetNow(now);
    CallerTerminal t;
    t.LoginDay = 14;
    io.SetTerminal(t);
    io.ResetDoorIo();
    state.LimitStartSecs = io.SecondsNow();
    state.TimeLimitSecs = 3600;
  }

  ~CallerFixture() override {
    caller.HangUp();
    if (door.joinable()) door.join();
  }

  // The caller dials in on COM1, a pseudo-terminal.
  void Connect() {
    ASSERT_TRUE(caller.OpenPty());
    env.vars["JOLTO_COM1"] = caller.SlavePath();
    line = OpenCallerLine(env, notices, 1);
    ASSERT_TRUE(notices.notices.empty()) << notices.notices.front();
    line->ComInit();
    state.RemotePort = 1;
    io.SetLine(line.get());
  }

  void SetTerminal(const std::function<void(CallerTerminal&)>& change) {
    CallerTerminal t = io.Terminal();
    change(t);
    io.SetTerminal(t);
  }

  // Runs f as the door, beside the test.
  void Door(std::function<void()> f) { door = std::thread(std::move(f)); }
  void Finish() {
    if (door.joinable()) door.join();
  }

  // What the door sent since the last Take, as the caller's terminal received it, up to and
  // including the first until (what the line still buffers is written first, unless the door
  // runs beside the test: the line is its alone then, and its own waits write it). When until
  // never comes, everything that came.
  std::string Take(std::string_view until) {
    if (line && !door.joinable()) line->Service();
    size_t at = std::string::npos;
    caller.WaitFor([&] {
      at = caller.received().find(until, taken_);
      return at != std::string::npos;
    });
    const size_t end = at == std::string::npos ? caller.received().size() : at + until.size();
    std::string got = caller.received().substr(taken_, end - taken_);
    taken_ = end;
    return got;
  }

  // The caller's screen, trailing blanks of each row removed.
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string r = caller.Row(row);
      r.erase(r.find_last_not_of(' ') + 1);
      text += r + "\n";
    }
    return text;
  }

  std::unique_ptr<Env> real = NewPosixEnv();
  CountingEnv env{*real};
  RecordingSink notices;
  ScriptedConsole console{env};
  DoorIoState state;
  CallerIo io{env, state, console};
  PtyScreen caller;
  std::unique_ptr<CallerLine> line;
  std::thread door;

 private:
  size_t taken_ = 0;
};

}  // namespace jolto::testing
