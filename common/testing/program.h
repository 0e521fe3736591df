// Running the built programs as a user would: a real process with exactly the environment given,
// in a directory of the test's, its output caught in files.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

namespace jolto::testing {

// A program's argument and environment vectors for execve, made before a fork so that the child
// has nothing left to build but calls Exec.
class ExecArgs {
 public:
  ExecArgs(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& environment);
  // The vectors point into the strings held here.
  ExecArgs(const ExecArgs&) = delete;
  ExecArgs& operator=(const ExecArgs&) = delete;

  // In the child: becomes the program, or ends with 127 when it cannot.
  [[noreturn]] void Exec() const;

 private:
  std::vector<std::string> words_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

struct ProgramOutcome {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;     // standard output, with standard error unless it went to a file apart
  std::string err;
};

// Starts program (a path) with args in dir; environment is the whole environment ("NAME=value").
// Standard output goes to out_path, standard error there too unless err_path is given; standard
// input is /dev/null; no other descriptor of the test is open in it.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& dir,
                   const std::string& out_path, const std::string& err_path = "");

// As StartProgram, but the program's standard input, output and error are the test's descriptors
// fds (a pipe or socket standing for the caller's line, say), and it runs in a session of its own
// without a controlling terminal.
pid_t StartProgramOn(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& dir,
                     const std::array<int, 3>& fds);

// A program under test that runs longer than this is hung.
inline constexpr int kProgramTimeoutMs = 120000;

// The exit code, or -1 when the program did not exit normally. A program still running at the
// deadline is killed, and the test fails saying so.
int WaitProgram(pid_t pid, int timeout_ms = kProgramTimeoutMs);

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, const std::string& dir,
                          const std::string& out_path, const std::string& err_path = "");

}  // namespace jolto::testing
