// Starting and waiting for the programs under test.
#include "common/testing/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "common/testing/temp_dir.h"

namespace jolto::testing {

namespace {

// Taken from the monotonic clock, so setting the system time can't shorten or stretch a deadline.
int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The exit code of a reaped status, or -1.
int ExitCodeOf(int status) {
  // Death by a signal carries no exit code, so it gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The pointers are taken only after every string is in place: a later insertion could move the
// strings and leave argv_ dangling. Both vectors end in a null pointer, as execve requires.
ExecArgs::ExecArgs(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment)
    : words_{program}, environment_(environment) {
  words_.insert(words_.end(), args.begin(), args.end());
  for (std::string& w : words_) argv_.push_back(w.data());
  argv_.push_back(nullptr);
  for (std::string& e : environment_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

// execve returns only when it fails. _exit then skips the exit handlers and the stdio buffers
// copied from the test process, which would otherwise run or be written twice.
void ExecArgs::Exec() const {
  ::execve(argv_[0], argv_.data(), envp_.data());
  ::_exit(127);
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& dir,
                   const std::string& out_path, const std::string& err_path) {
  const ExecArgs exec(program, args, environment);
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one descriptor gives both streams one file offset, so they follow each other in the
    // file instead of overwriting.
    int err = err_path.empty() ? out : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    // The program gets what a shell would give it, not the test process's own files.
    ::close_range(3, ~0U, 0);
    exec.Exec();
  }
  return pid;
}

pid_t StartProgramOn(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& dir,
                     const std::array<int, 3>& fds) {
  const ExecArgs exec(program, args, environment);

  pid_t pid = ::fork();
  if (pid == 0) {
    // Out of the way first, so that putting one in place never overwrites another.
    int moved[3];
    // With fds {1, 0, 2}, a direct dup2(1, 0) would destroy the descriptor wanted for output.
    // Copies numbered 10 or higher lie clear of the targets 0 to 2.
    for (int i = 0; i < 3; ++i) moved[i] = ::fcntl(fds[static_cast<size_t>(i)], F_DUPFD, 10);
    for (int i = 0; i < 3; ++i) {
      if (moved[i] < 0 || ::dup2(moved[i], i) < 0) ::_exit(127);
    }
    if (::setsid() < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::close_range(3, ~0U, 0);
    exec.Exec();
  }
  return pid;
}

// Each round asks waitpid without blocking, then sleeps until the pidfd becomes readable, which
// happens when the process ends, or until the time left runs out. A pid of 0 or less, as from a
// failed fork, gives -1 at once; waitpid would take such a value to mean a group or any child.
int WaitProgram(pid_t pid, int timeout_ms) {
  if (pid <= 0) return -1;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const int64_t deadline = NowMs() + timeout_ms;
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      if (pidfd >= 0) ::close(pidfd);
      return -1;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0) {
      ADD_FAILURE() << "program " << pid << " still running after " << timeout_ms / 1000
                    << " s: killed";
      ::kill(pid, SIGKILL);
      // SIGKILL can't be caught, so this blocking wait ends, and it reaps the child so no zombie
      // stays behind.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (pidfd >= 0) ::close(pidfd);
      return -1;
    }
    if (pidfd >= 0) {
      struct pollfd p = {pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      // No pidfd on this kernel: the end is asked for every few milliseconds.
      struct timespec ts = {0, 5 * 1000 * 1000};
      ::nanosleep(&ts, nullptr);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return ExitCodeOf(status);
}

// The files are read after the wait, when the program itself can add nothing more. Without
// err_path, err stays empty and the error text is in out.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, const std::string& dir,
                          const std::string& out_path, const std::string& err_path) {
  ProgramOutcome o;
  o.exit_code = WaitProgram(StartProgram(program, args, environment, dir, out_path, err_path));
  o.out = ReadText(out_path);
  if (!err_path.empty()) o.err = ReadText(err_path);
  return o;
}

}  // namespace jolto::testing
