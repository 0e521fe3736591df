// For tests of whole door runs inside the test program: a sample BBS from jolto-mkbbs, and a
// forked child that takes on its environment and start directory (which a test in the parent
// must not change), reporting a failed check through its exit code.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {

// Builds a sample BBS under root/c with the given number of messages (and jolto-mkbbs's further
// options); returns its environment lines ("JOLTO_DRIVE_C=...", "RA=...").
inline std::vector<std::string> MakeSampleBbs(const TempDir& root, const std::string& messages,
                                              const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = {root.File("c"), "--messages", messages};
  args.insert(args.end(), options.begin(), options.end());
  ProgramOutcome made = RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto-mkbbs", args,
                                   {"PATH=/usr/bin:/bin"}, root.path(), root.File("mkbbs.out"));
  std::vector<std::string> assignments;
  if (made.exit_code != 0) return assignments;
  std::istringstream lines(made.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("export ", 0) != 0) continue;
    std::string a = line.substr(7);
    std::erase(a, '\'');
    assignments.push_back(a);
  }
  return assignments;
}

// In the forked child only: the sample BBS's variables set and start_dir made current.
inline bool EnterSampleBbs(const std::vector<std::string>& assignments,
                           const std::string& start_dir) {
  for (const std::string& a : assignments) {
    size_t eq = a.find('=');
    if (eq == std::string::npos || ::setenv(a.substr(0, eq).c_str(), a.c_str() + eq + 1, 1) != 0) {
      return false;
    }
  }
  return ::chdir(start_dir.c_str()) == 0;
}

}  // namespace jolto::testing

// A failed check inside the forked child: said on stderr, where EXPECT_EXIT shows it.
#define JOLTO_CHECK_OR_EXIT(cond)                  \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #cond); \
      std::_Exit(1);                               \
    }                                              \
  } while (false)
