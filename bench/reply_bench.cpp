// Importing a reply packet's 2000 replies of typical length into a message base that already
// holds many messages, against plain appends of the same records in the same run; the part of
// the import that saves each reply's key in Dupe.Jol as it is posted; peak memory.
// Run by hand: build/bin/reply_bench [existing messages]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace {

constexpr int kReplies = 2000;

std::vector<std::string> TypicalLines(int i) {
  std::vector<std::string> lines = {"Hello All,", ""};
  for (int k = 0; k < 8; ++k) {
    lines.push_back("Line " + std::to_string(k) + " of reply " + std::to_string(i) +
                    ": some words about the topic at hand, as offline readers write them.");
  }
  lines.push_back("");
  lines.push_back(" * QWK reader 1.0 * A tag line at the end");
  return lines;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int existing = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::string dir =
      (std::filesystem::temp_directory_path() / ("jolto-reply-bench-" + std::to_string(getpid())))
          .string() +
      "/";
  std::filesystem::create_directories(dir);
  {
    jolto::ScratchRun scratch(dir);
    jolto::ReplyRun& run = scratch.run();
    scratch.AddArea(2, "Echo", jolto::kEchomailArea).AreaAttributes = 0x01;
    jolto::MessageBase& base = *run.base;

    // The base as a busy board has it.
    for (int i = 0; i < existing; ++i) {
      base.BeginMessage(run.bbs.Config.NodeAddresses[0]);
      base.NewHeader().ToName = "All";
      base.AppendText("An older message of some length.\rWith a second line.\r");
      (void)base.FinishMessage(static_cast<uint8_t>(1 + i % 2), jolto::kLocalArea);
    }

    jolto::RepWriter writer("BBSID");
    std::vector<std::vector<std::string>> texts;
    for (int i = 0; i < kReplies; ++i) {
      jolto::RepReply r;
      r.area = i % 2 == 0 ? "1" : "2";
      r.subject = "Reply " + std::to_string(i);
      texts.push_back(TypicalLines(i));
      r.text = jolto::RepText(texts.back());
      writer.Add(r);
    }

    auto t0 = std::chrono::steady_clock::now();
    int posted = scratch.Process(writer.bytes());
    auto t1 = std::chrono::steady_clock::now();

    // The same records appended directly, without reading, checking or converting anything.
    for (int i = 0; i < kReplies; ++i) {
      base.BeginMessage(run.bbs.Config.NodeAddresses[0]);
      base.NewHeader().Subject = "Reply " + std::to_string(i);
      for (const std::string& line : texts[static_cast<size_t>(i)]) {
        base.AppendText(line);
        base.AppendTextChar('\r');
      }
      (void)base.FinishMessage(static_cast<uint8_t>(1 + i % 2),
                               i % 2 == 0 ? jolto::kLocalArea : jolto::kEchomailArea);
    }
    auto t2 = std::chrono::steady_clock::now();

    // The key saves of the import alone: a lookup and the slot written in place, per reply.
    jolto::DupeTable keys(jolto::ComputeDupeDates(scratch.env().Now()));
    keys.Load(run.host, dir);
    auto t3 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReplies; ++i) {
      keys.IsDuplicate(0x9E3779B9u * static_cast<uint32_t>(i + 1));
      keys.MarkPosting(static_cast<uint16_t>(i + 1), 0);
    }
    auto t4 = std::chrono::steady_clock::now();
    keys.Save();

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("base of %d messages; %d replies posted of %d\n", existing, posted, kReplies);
    std::printf("import:        %.3f s\n", Seconds(t1 - t0));
    std::printf("plain appends: %.3f s (import is %.1fx)\n", Seconds(t2 - t1),
                Seconds(t1 - t0) / Seconds(t2 - t1));
    std::printf("key saves:     %.3f s (%.1f%% of the import)\n", Seconds(t4 - t3),
                100.0 * Seconds(t4 - t3) / Seconds(t1 - t0));
    std::printf("peak memory:   %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
