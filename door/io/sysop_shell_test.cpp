// The sysop's shell: run on the sysop's terminal, and the failures said on the local screen only.
#include "door/io/sysop_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "door/console/screen_console.h"
#include "door/io/transfer_test_fixture.h"
#include "door/line/line_test_fixture.h"

namespace jolto::testing {
namespace {

// A console whose terminal is the given descriptor, its notices recorded.
class ShellConsole : public ScreenConsole {
 public:
  ShellConsole(Env& env, int fd) : ScreenConsole(env, {}), fd_(fd) {}
  // Sends SysopShell down the branch that hands the terminal over, whatever the descriptor is;
  // /dev/null will do.
  bool HasTerminal() const override { return true; }
  int TerminalFd() const override { return fd_; }
  void LocalNotice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;

 private:
  int fd_;
};

class NoRoomEnv : public VarEnv {
 public:
  using VarEnv::VarEnv;
  // Fails before any child exists and leaves the pointer alone, so RunShell returns the code at
  // once without waiting.
  int StartChild(const ChildLaunch&, std::unique_ptr<ChildProcess>*) override {
    return kDosNotEnoughMemory;
  }
};

struct ShellRun {
  // io is built from state and console, so both must stay declared above it.
  explicit ShellRun(VarEnv& env, int terminal) : console(env, terminal), io(env, state, console) {
    state.TimeLimitSecs = 3600;
  }
  ShellConsole console;
  DoorIoState state;
  CallerIo io;
};

TEST(SysopShellTest, AShellThatCannotRunIsSaidLocallyAndTheDoorGoesOn) {
  std::unique_ptr<Env> real = NewPosixEnv();
  const int terminal = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  VarEnv missing(*real);
  missing.vars["COMSPEC"] = "/nonexistent/shell";
  NoRoomEnv no_room(*real);
  no_room.vars["COMSPEC"] = "/bin/sh";
  struct Case {
    VarEnv* env;
    const char* notice;
  } cases[] = {
      {&missing, "2:Unable to shell to Dos"},
      {&no_room, "Unable to Swap to Dos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // A program that cannot be started is followed by HoldMs(1000), which need not cost the test a
    // real second.
    c.env->SetRealSleep(false);
    ShellRun run(*c.env, terminal);
    SysopShell(run.io);
    // Comparing the whole list also shows that nothing else was said: code 2 gets the numbered
    // notice, kDosNotEnoughMemory the swap notice without a number.
    EXPECT_EQ(run.console.notices, std::vector<std::string>{c.notice});
    EXPECT_TRUE(run.state.OnlineFlag);
  }
  ::close(terminal);
}

TEST(SysopShellTest, TheShellRunsOnTheSysopsTerminalUntilHeLeavesIt) {
  std::unique_ptr<Env> real = NewPosixEnv();
  VarEnv env(*real);
  PtyPair pty;
  const int terminal = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  env.vars["COMSPEC"] = "/bin/sh";
  // Typed ahead, to wait in the terminal until the shell reads it. Exit code 3 brings no notice:
  // RunShell returns 0 once the child has ended, whatever its code.
  WriteAll(pty.master, "echo shell-on-$(tty); exit 3\n");
  ShellRun run(env, terminal);
  SysopShell(run.io);
  ::close(terminal);
  EXPECT_TRUE(run.console.notices.empty()) << run.console.notices.front();
  std::string screen;
  SetNonBlocking(pty.master);
  // An echo of the typed line holds only the literal $(tty); the path appears when a shell has run
  // with this terminal as its input.
  EXPECT_TRUE(WaitUntil(*real, [&] {
    ReadAvailable(pty.master, &screen);
    return screen.find("shell-on-" + pty.slave_path) != std::string::npos;
  })) << screen;
}

}  // namespace
}  // namespace jolto::testing
