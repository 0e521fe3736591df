// The command line of jolto-mkbbs: DIR [--messages N] [--seed S] [--remote] [--force].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/host/status.h"

namespace jolto::mkbbs {

inline constexpr uint32_t kDefaultMessages = 3000;
// The message index holds numbers as signed 16 bits.
inline constexpr uint32_t kMaxMessages = 32767;

struct MkbbsOptions {
  std::string dir;
  uint32_t messages = kDefaultMessages;
  uint64_t seed = 1;
  bool force = false;
  // The drop files name a caller on COM1 instead of one at the local console.
  bool remote = false;
};

// args are argv[1..]. Refused (13) with what was wrong.
Status ParseOptions(const std::vector<std::string>& args, MkbbsOptions* options);

inline constexpr char kUsageText[] =
    "Usage: jolto-mkbbs DIR [--messages N] [--seed S] [--remote] [--force]\n"
    "Creates a sample BBS in DIR, which stands for drive C:, and prints the\n"
    "environment to use it with (eval \"$(jolto-mkbbs DIR)\").\n"
    "  --messages N  messages in the message base, 0 to 32767 (default 3000)\n"
    "  --seed S      seed of the generated content and dates (default 1)\n"
    "  --remote      the drop files name a caller on COM1 (JOLTO_COM1 says what it is)\n"
    "  --force       write over the files of an existing, non-empty DIR\n";

}  // namespace jolto::mkbbs
