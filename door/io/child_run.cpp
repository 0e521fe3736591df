// Child programs through the host's process start, with the door's failure texts.
#include "door/io/child_run.h"

#include "common/fatal_error.h"

namespace jolto {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

int ChildRunner::RunChild(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir) {
  ChildSpec child;
  child.program = program;
  child.args = args;
  child.working_dir = dir;
  ChildResult result;
  // The child writes to the same screen: what the door showed must come first.
  console_.Flush();
  Status s = env_.RunChild(child, &result);
  last_exit_code_ = 0;
  if (!s.ok()) return s.code();
  if (result.run_result == 0) last_exit_code_ = result.exit_code;
  return result.run_result;
}

ChildOutcome ChildRunner::Run(ChildKind kind, const std::string& program,
                              const std::vector<std::string>& args, const std::string& dir) {
  ChildOutcome outcome;
  outcome.RunResult = RunChild(program, args, dir);
  if (outcome.RunResult == kDosNotEnoughMemory) {
    switch (kind) {
      case ChildKind::kPacker:
        FatalError("Unable to Swap to File Packer");
      case ChildKind::kUnpacker:
        FatalError("Unable to Swap to File UnPacker");
      case ChildKind::kProtocol:
        FatalError("Unable to Swap to Transfer Protocol");
      case ChildKind::kShell:
        console_.LocalNotice("Unable to Swap to Dos");
        return ChildOutcome{};
    }
  }
  if (kind != ChildKind::kShell) outcome.ExitCode = ChildExitCode();
  return outcome;
}

}  // namespace jolto
