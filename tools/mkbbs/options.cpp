// Parsing of jolto-mkbbs's arguments.
#include "tools/mkbbs/options.h"

#include <charconv>

namespace jolto::mkbbs {
namespace {

// The whole text must be digits: from_chars takes no sign or leading blank, an overflow sets ec,
// and a ptr short of end catches a tail as in 12x. out is written only on success.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t* out) {
  uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

// Options are reset first, so a reused struct keeps nothing from an earlier call; a refusal can
// leave them partly filled.
Status ParseOptions(const std::vector<std::string>& args, MkbbsOptions* options) {
  *options = MkbbsOptions{};
  bool have_dir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    // Only a -- argument is split, at its first =, so a directory such as a=b stays whole.
    if (arg.rfind("--", 0) == 0) {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        has_value = true;
      }
    }
    // An attached value wins; otherwise the next argument is consumed and i moves past it.
    const auto take_value = [&]() {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // With a value attached, as in --force=yes, a flag falls through to the unknown-option
    // refusal.
    if (arg == "--force" && !has_value) {
      options->force = true;
    } else if (arg == "--remote" && !has_value) {
      options->remote = true;
    } else if (arg == "--messages") {
      uint64_t n = 0;
      if (!take_value() || !ParseNumber(value, kMaxMessages, &n)) {
        return Status(kDosInvalidData,
                      "--messages needs a number from 0 to " + std::to_string(kMaxMessages));
      }
      options->messages = static_cast<uint32_t>(n);
    } else if (arg == "--seed") {
      uint64_t n = 0;
      if (!take_value() || !ParseNumber(value, UINT64_MAX, &n)) {
        return Status(kDosInvalidData, "--seed needs a non-negative number");
      }
      options->seed = n;
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      // args[i] still holds the part that arg lost at the =.
      return Status(kDosInvalidData, "unknown option " + args[i]);
    } else if (have_dir) {
      return Status(kDosInvalidData, "only one directory may be given");
    } else {
      options->dir = arg;
      have_dir = true;
    }
  }
  // An empty argument sets have_dir but leaves dir empty, so both are checked.
  if (!have_dir || options->dir.empty()) {
    return Status(kDosInvalidData, "the directory to create the BBS in is missing");
  }
  return Status::Ok();
}

}  // namespace jolto::mkbbs
