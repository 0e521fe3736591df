// The sysop's shell: a child on the local terminal, waited for in the door's own wait.
#include "door/io/sysop_shell.h"

#include <memory>
#include <vector>

#include "common/fatal_error.h"

namespace jolto {

namespace {

constexpr uint32_t kFailurePauseMs = 1000;
// Without a descriptor that tells of the child's end, it is asked this often.
constexpr int kChildPollMs = 50;

// The run result: 0 when the shell ran, else the loader's code.
int RunShell(CallerIo& io, int terminal) {
  Env& env = io.env();
  ChildLaunch launch;
  launch.program = SysopShellProgram(env);
  launch.fds = {terminal, terminal, terminal};
  std::unique_ptr<ChildProcess> child;
  const int run_result = env.StartChild(launch, &child);
  if (run_result != 0) return run_result;
  ChildResult result;
  // The shell is the sysop's until he leaves it: the caller's checks wait, while the line keeps
  // draining in the wait.
  while (!child->TryWait(&result)) {
    std::vector<PollItem> ended;
    if (const int fd = child->WaitFd(); fd >= 0) {
      PollItem item;
      item.fd = fd;
      item.want_read = true;
      ended.push_back(item);
    }
    io.Wait(ended.empty() ? kChildPollMs : CallerIo::kMaxWaitMs, &ended);
  }
  return 0;
}

}  // namespace

std::string SysopShellProgram(Env& env) {
  for (const char* variable : {"COMSPEC", "SHELL"}) {
    std::string program = env.GetEnv(variable);
    if (!program.empty()) return program;
  }
  return "/bin/sh";
}

void SysopShell(CallerIo& io) {
  Env& env = io.env();
  LocalConsole& console = io.console();
  const std::string dir = env.CurrentDirectory();
  if (!console.HasTerminal()) {
    // No terminal to hand over: the screen cannot be given to a shell.
    console.LocalNotice("42:Unable to shell to Dos");
  } else {
    const ScreenSnapshot saved = console.SaveScreen();
    console.SuspendTerminal();
    const int result = RunShell(io, console.TerminalFd());
    console.ResumeTerminal();
    if (result == kDosNotEnoughMemory) {
      // No process could be made for the shell: the door's failed swap, which it lives with.
      console.LocalNotice("Unable to Swap to Dos");
    } else if (result != 0) {
      console.LocalNotice(std::to_string(result) + ":Unable to shell to Dos");
      io.HoldMs(kFailurePauseMs);
    }
    console.RestoreScreen(saved);
  }
  CheckIo(env.ChangeDirectory(dir), "Unable to return to current dir");
}

}  // namespace jolto
