// jolto-mkbbs: creates a sample BBS to run the door against, and prints the environment that
// points the programs at it.
#include <iostream>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"
#include "common/program_main.h"
#include "tools/mkbbs/options.h"
#include "tools/mkbbs/sample_bbs.h"

namespace {

// Single-quoted for the shell: only a quote itself needs escaping.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

constexpr int kExitOk = 0;
// A directory the sample cannot go into as it stands.
constexpr int kExitRefused = 1;

constexpr jolto::ProgramInfo kMkbbsProgram{
    .name = "jolto-mkbbs",
    .help = jolto::mkbbs::kUsageText,
    .own_options = true,
};

}  // namespace

int main(int argc, char** argv) {
  using namespace jolto;
  using namespace jolto::mkbbs;

  // A fatal error reaches RunMain, which says it on standard error and ends with 255.
  return RunMain(kMkbbsProgram, argc, argv, [](const std::vector<std::string>& args) {
    MkbbsOptions options;
    if (const Status parsed = ParseOptions(args, &options); !parsed.ok()) {
      return UsageError(kMkbbsProgram, parsed.message(), std::cerr);
    }

    std::unique_ptr<Env> env = NewPosixEnv();
    StderrNotice notice(kMkbbsProgram.name);
    env->SetNoticeSink(&notice);
    // Nobody else uses a new sample, so a held file is not worth waiting minutes for.
    Host host{*env, notice, RetryPolicy{20, 250}};
    std::string root = env->FullPath(options.dir);
    if (!root.empty() && root.back() != '/') root += '/';
    // The directory itself, without the separator, which would make a plain file's stat fail.
    std::string drive = root;
    if (drive.size() > 1) drive.pop_back();
    DirEntry entry;
    if (env->Stat(drive, &entry).ok()) {
      if (!entry.is_dir) {
        std::cerr << kMkbbsProgram.name << ": " << drive << " is not a directory\n";
        return kExitRefused;
      }
      std::vector<DirEntry> entries;
      CheckIo(env->ListDir(root, "*", &entries), "Unable to list " + root);
      if (!entries.empty() && !options.force) {
        std::cerr << kMkbbsProgram.name << ": " << root
                  << " is not empty; give --force to write the sample over it\n";
        return kExitRefused;
      }
    } else {
      CheckIo(env->MakeDir(root), "Unable to create " + root);
    }

    std::cerr << "Creating the sample BBS in " << root << "\n";
    const SampleBbsSummary summary = WriteSampleBbs(
        host, root, options.seed, options.messages,
        [](const std::string& line) { std::cerr << line << "\n"; }, options.remote);

    std::cout << "export JOLTO_DRIVE_C=" << ShellQuote(drive) << "\n"
              << "export RA=" << ShellQuote(kRaEnvValue) << "\n"
              << "# Packet id " << summary.packet_id << "; demo caller " << summary.demo_caller
              << " (jolto L " << summary.demo_caller << "); " << summary.messages << " messages\n"
              << "# Blue Wave caller " << summary.bluewave_caller << " (jolto L "
              << summary.bluewave_caller << ")\n";
    return kExitOk;
  });
}
