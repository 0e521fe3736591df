// External programs: archivers, transfer protocols and the sysop's shell run as children,
// never through a shell, with their output on the local console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "door/console/local_console.h"

namespace jolto {

// What the door runs; each kind has its own texts for the failures it cannot report as codes.
enum class ChildKind { kPacker, kUnpacker, kProtocol, kShell };

// The two numbers a caller judges; either one non-zero is a failure.
struct ChildOutcome {
  // 0 when the program was started, else the loader's code (2: the program file is missing).
  int RunResult = 0;
  // ChildExitCode of the run; 0 when it was not taken or nothing ran.
  int ExitCode = 0;
};

// A command tail as the argument words it stands for: split at blanks and tabs, nothing else
// interpreted.
std::vector<std::string> SplitCommandTail(std::string_view tail);

class ChildRunner {
 public:
  ChildRunner(Env& env, LocalConsole& console) : env_(env), console_(console) {}

  // Runs the program in dir (empty: the current directory) with stdin from /dev/null and its
  // output on the local console. Returns the run result.
  int RunChild(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir);
  // The exit code 0..255 of the child that ran last or, when it did not end normally, the
  // negated termination type: -1 when an interrupt signal (the host's Ctrl-C) ended it, -2 for
  // any other fatal signal (the critical error of this host).
  int ChildExitCode() const { return last_exit_code_; }

  // The run procedure every caller uses. A host that cannot make room for the child (no process
  // could be made for it) is the door's failed swap: it ends the run for archivers and
  // protocols and is only noted locally for the shell.
  ChildOutcome Run(ChildKind kind, const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir);

 private:
  Env& env_;
  LocalConsole& console_;
  int last_exit_code_ = 0;
};

}  // namespace jolto
