// Benchmark of jolto-mkbbs, run by hand: a full sample base (32,767 messages, as many as the
// index numbers allow) made twice over, once only generated in memory and once written through
// the message base's append, so the cost of the mail generator and of the files show apart.
// Usage: mkbbs_bench [scratch directory]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "tools/mkbbs/mail_generator.h"
#include "tools/mkbbs/options.h"
#include "tools/mkbbs/sample_bbs.h"
#include "tools/mkbbs/sample_system.h"

namespace {

using Clock = std::chrono::steady_clock;

class NullSink : public jolto::NoticeSink {
 public:
  void LocalNotice(const std::string&) override {}
};

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jolto;
  using namespace jolto::mkbbs;
  std::unique_ptr<Env> env = NewPosixEnv();
  NullSink sink;
  env->SetNoticeSink(&sink);
  Host host{*env, sink, RetryPolicy{1, 0}};
  const std::string scratch = argc > 1 ? std::string(argv[1]) : std::string("/tmp");
  const std::string root =
      env->FullPath(scratch) + "mkbbs-bench-" + std::to_string(::getpid()) + "/";

  try {
    const SampleSystem system = MakeSampleSystem(1);
    Clock::time_point t0 = Clock::now();
    MailGenerator generator(system, 1, MailPlan{kMaxMessages, 1, 65535});
    uint64_t bytes = 0;
    uint64_t records = 0;
    while (!generator.Done()) {
      const SampleMessage m = generator.Next();
      bytes += m.text.size();
      records += TextRecords(m.text);
    }
    const double generate = Seconds(t0);

    CheckIo(env->MakeDir(root), "Unable to create " + root);
    t0 = Clock::now();
    WriteSampleBbs(host, root, 1, kMaxMessages, [](const std::string&) {});
    const double write = Seconds(t0);

    std::printf("messages            %u\n", kMaxMessages);
    std::printf("text                %.1f MB in %llu records (of 65,536)\n",
                static_cast<double>(bytes) / 1e6, static_cast<unsigned long long>(records));
    std::printf("generate only       %.2f s\n", generate);
    std::printf("whole sample BBS    %.2f s (%.0f messages/s)\n", write, kMaxMessages / write);
    std::printf("files only (est.)   %.2f s\n", write - generate);
  } catch (const FatalErrorException& e) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    std::filesystem::remove_all(root);
    return 255;
  }
  std::filesystem::remove_all(root);
  return 0;
}
