// The default slots' command words, turned into an lrzsz program and its arguments.
#include "common/protocol_command.h"

#include <cstddef>

#include "common/archivers.h"
#include "common/text.h"

namespace jolto {
namespace {

// Turns the words of a protocol slot's command line into a program name, its arguments and a
// direction, and finds where that program lies. ParseTransferCommand makes two passes with one
// index: the first takes prefix words up to a name in kPrograms, the second sorts the rest into
// options and files by that row's limits. The result is stored through the pointer only at the
// end, so a refused line leaves the caller's TransferCommand as it was.
struct Program {
  const char* name;
  bool receives;
  size_t min_files;
  size_t max_files;  // what lrzsz is given; rz and rb take none
  bool one_k;        // -k (1024-byte blocks) allowed
};

// The largest size_t, so the upper limit on files can never be exceeded for sz and sb.
constexpr size_t kAny = static_cast<size_t>(-1);
constexpr Program kPrograms[] = {
    {"sz", false, 1, kAny, false}, {"sb", false, 1, kAny, true}, {"sx", false, 1, 1, true},
    {"rz", true, 0, 0, false},     {"rb", true, 0, 0, false},    {"rx", true, 1, 1, false},
};

bool IsNumber(const std::string& word) {
  // Without this an empty word would pass, as the loop would find no wrong character in it.
  if (word.empty()) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

Status ParseTransferCommand(const std::vector<std::string>& words, TransferCommand* command) {
  size_t i = 0;
  bool restrict = false;
  const Program* program = nullptr;
  while (i < words.size() && program == nullptr) {
    // The index moves on at once: words[i] is now the operand of "port" or "ha", and words[i - 1]
    // is this word as it was typed, for the message.
    std::string word = LowerCase(words[i++]);
    if (word == "port") {
      if (i >= words.size() || !IsNumber(words[i])) {
        return Status(kDosInvalidData, "\"port\" needs a port number");
      }
      ++i;
    } else if (word == "ha") {
      std::string mode = i < words.size() ? LowerCase(words[i]) : std::string();
      if (mode != "on" && mode != "off" && mode != "slow") {
        return Status(kDosInvalidData, "\"ha\" needs on, off or slow");
      }
      ++i;
    } else if (word == "restrict") {
      restrict = true;
    } else {
      for (const Program& p : kPrograms) {
        if (word == p.name) program = &p;
      }
      if (program == nullptr) {
        return Status(kDosInvalidData, "unknown word \"" + words[i - 1] + "\"");
      }
    }
  }
  if (program == nullptr) {
    return Status(kDosInvalidData, "no transfer command (sz, sb, sx, rz, rb or rx)");
  }

  TransferCommand out;
  out.program = program->name;
  out.receives = program->receives;
  if (restrict) out.args.push_back("-R");
  std::vector<std::string> files;
  for (; i < words.size(); ++i) {
    // Options may stand among the names but come out ahead of them: "sb A -k B" gives -k A B.
    if (words[i] == "-k" && program->one_k) {
      out.args.push_back("-k");
    } else if (!words[i].empty() && words[i][0] == '-') {
      return Status(kDosInvalidData, "\"" + words[i] + "\" is no option of " + program->name);
    } else {
      files.push_back(words[i]);
    }
  }
  if (files.size() < program->min_files) {
    return Status(kDosInvalidData, std::string(program->name) + " needs a file name");
  }
  if (program->max_files == 0) {
    // Names given to rz or rb are dropped, not refused: "restrict rz BBSID.REP" leaves only -R.
    files.clear();
  } else if (files.size() > program->max_files) {
    return Status(kDosInvalidData, std::string(program->name) + " takes one file name");
  }
  out.args.insert(out.args.end(), files.begin(), files.end());
  *command = std::move(out);
  return Status::Ok();
}

std::string FindTransferProgram(Env& env, const std::string& program) {
  std::string found = FindOnPath(env, program);
  if (!found.empty()) return found;
  DirEntry entry;
  std::string fallback = "/usr/bin/" + program;
  return env.Stat(fallback, &entry).ok() && entry.executable ? fallback : std::string();
}

}  // namespace jolto
