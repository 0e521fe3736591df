// Benchmark of the Hudson message base, run by hand: appending replies, and scanning full bases
// (32,767 messages: one of the appended replies, one made by jolto-mkbbs) as the export reads
// them, each against plain reads and writes of the same bytes measured in the same run.
// Usage: hudson_bench [scratch directory]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/fatal_error.h"
#include "common/hudson_base.h"
#include "tools/mkbbs/sample_bbs.h"

namespace jolto {
namespace {

using Clock = std::chrono::steady_clock;

class NullSink : public NoticeSink {
 public:
  void LocalNotice(const std::string&) override {}
};

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A reply of ordinary size: 100 to 600 characters in lines of about 70, so that a full base of
// 32,767 messages still fits the 65,536 text records a StartBlock can address.
std::string ReplyText(uint32_t i) {
  size_t length = 100 + (i * 7919u) % 500;
  std::string text;
  while (text.size() < length) {
    text += "Quoting the previous message, line " + std::to_string(text.size() / 70) +
            " of reply " + std::to_string(i) + ", with a few more words.\r";
  }
  text.resize(length);
  return text;
}

struct Appended {
  size_t messages = 0;
  std::vector<size_t> records;  // text records per message
};

void AppendReplies(MessageBase& base, uint32_t first, uint32_t count, Appended* out) {
  for (uint32_t i = first; i < first + count; ++i) {
    base.BeginMessage(NodeAddress{2, 250, 10, 0});
    HudsonMsgHdr& h = base.NewHeader();
    h.ToName = "Ann Reader";
    h.FromName = "Bob Writer";
    h.Subject = "Re: benchmark " + std::to_string(i);
    h.PostDate = "02/14/92";
    h.PostTime = "12:34";
    h.MsgAttr = kMsgLocal;
    std::string text = ReplyText(i);
    base.AppendText(text);
    uint8_t area = static_cast<uint8_t>(1 + i % 20);
    uint8_t type = area % 4 == 0 ? kEchomailArea : kLocalArea;
    if (base.FinishMessage(area, type) != AppendResult::kPosted) {
      std::fprintf(stderr, "base full after %zu messages\n", out->messages);
      std::exit(1);
    }
    ++out->messages;
    out->records.push_back((text.size() + kHudsonTextRecordChars - 1) / kHudsonTextRecordChars);
  }
}

// The same records as the appends wrote, with one plain write per record (the full text
// records of a message in one), into one file.
double PlainWrites(const std::string& path, const std::vector<size_t>& records) {
  std::vector<uint8_t> buf(64 * kHudsonTextRecordSize, 0x41);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(1);
  auto put = [&](size_t n) {
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) std::exit(1);
  };
  auto t0 = Clock::now();
  for (size_t n : records) {
    put(HudsonMsgIdx::kSize);
    put(HudsonMsgHdr::kSize);
    if (n > 1) put((n - 1) * kHudsonTextRecordSize);
    put(kHudsonTextRecordSize);
    put(HudsonMsgToIdx::kSize);
  }
  double s = Seconds(t0);
  ::close(fd);
  return s;
}

// Reads the files whole with plain sequential reads into one reused buffer; returns the bytes.
uint64_t PlainReads(const std::vector<std::string>& paths) {
  std::vector<uint8_t> buf(1 << 16);
  uint64_t total = 0;
  for (const std::string& p : paths) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(1);
    for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) {
      total += static_cast<uint64_t>(got);
    }
    ::close(fd);
  }
  return total;
}

// The export's way through the base: the index 100 entries at a time, then every header and
// its text by record number.
size_t ScanBase(MessageBase& base, uint64_t* text_chars) {
  MessageBaseScan scan(base);
  std::vector<HudsonMsgIdx> chunk;
  HudsonMsgHdr header;
  std::string text;
  size_t messages = 0;
  for (uint32_t first = 0;; first += 100) {
    scan.ReadIndexChunk(first, 100, &chunk, kExportIndexTexts);
    if (chunk.empty()) break;
    for (uint32_t r = first; r < first + chunk.size(); ++r) {
      scan.ReadHeader(r, &header, kExportHeaderTexts);
      scan.ReadMessageText(header, &text, kExportTextTexts);
      *text_chars += text.size();
      ++messages;
    }
  }
  return messages;
}

// The export's pass over the base in dir against plain reads of the same files, both from a
// warm cache, the best of three each, so that a burst of other work on the machine does not count.
void ReportScan(const char* label, MessageBase& base, const std::string& dir) {
  const std::vector<std::string> scanned = {dir + "MsgIdx.Bbs", dir + "MsgHdr.Bbs",
                                            dir + "MsgTxt.Bbs"};
  PlainReads(scanned);
  uint64_t chars = 0;
  size_t messages = 0;
  uint64_t bytes = 0;
  double scan_s = 1e9;
  double plain_read_s = 1e9;
  for (uint32_t round = 0; round < 3; ++round) {
    chars = 0;
    auto t0 = Clock::now();
    messages = ScanBase(base, &chars);
    scan_s = std::min(scan_s, Seconds(t0));
    t0 = Clock::now();
    bytes = PlainReads(scanned);
    plain_read_s = std::min(plain_read_s, Seconds(t0));
  }
  std::printf(
      "%s %zu messages (%llu text characters) in %.3f s = %.0f messages/s; plain "
      "reads of the same %llu bytes %.3f s; ratio %.2f (goal <= 3)\n",
      label, messages, static_cast<unsigned long long>(chars), scan_s,
      static_cast<double>(messages) / scan_s, static_cast<unsigned long long>(bytes), plain_read_s,
      scan_s / plain_read_s);
}

int Run(const std::string& dir) {
  auto env = NewPosixEnv();
  NullSink sink;
  Host host{*env, sink, RetryPolicy{}};
  for (const char* name :
       {"MsgInfo.Bbs", "MsgIdx.Bbs", "MsgHdr.Bbs", "MsgTxt.Bbs", "MsgToIdx.Bbs"}) {
    std::unique_ptr<File> f;
    CheckIo(env->Create(dir + name, &f), std::string("Unable to create ") + name);
    if (std::string(name) == "MsgInfo.Bbs") {
      std::vector<uint8_t> zero(HudsonMsgInfo::kSize, 0);
      CheckIo(f->Write(zero.data(), zero.size()), "Error writing MsgInfo.Bbs");
    }
    CheckIo(f->Close(), std::string("Error closing ") + name);
  }
  MessageBase base(host, dir, true);
  base.OpenMessageBase();

  // Three rounds of 2,000 appends, each against plain writes of its own records; the best of
  // each kind counts, so that a burst of other work on the machine does not.
  constexpr uint32_t kAppends = 2000;
  constexpr uint32_t kRounds = 3;
  double append_s = 1e9;
  double plain_write_s = 1e9;
  for (uint32_t round = 0; round < kRounds; ++round) {
    Appended appended;
    auto t0 = Clock::now();
    AppendReplies(base, round * kAppends, kAppends, &appended);
    append_s = std::min(append_s, Seconds(t0));
    plain_write_s = std::min(plain_write_s, PlainWrites(dir + "plain.out", appended.records));
  }
  std::filesystem::remove(dir + "plain.out");
  std::printf(
      "append:  %u messages in %.3f s = %.0f messages/s; plain writes of the same records "
      "%.3f s; ratio %.2f (goal <= 3)\n",
      kAppends, append_s, kAppends / append_s, plain_write_s, append_s / plain_write_s);

  Appended rest;
  AppendReplies(base, kRounds * kAppends, kHudsonMaxMsgNumber - kRounds * kAppends, &rest);
  base.BeginMessage(NodeAddress{});
  base.AppendText("one too many");
  bool refused = base.FinishMessage(1, kLocalArea) == AppendResult::kBaseFull;

  ReportScan("scan:   ", base, dir);
  std::printf("full:    message 32768 %s\n", refused ? "refused as expected" : "NOT refused");
  base.CloseMessageBase();

  // The same pass over a full base as jolto-mkbbs makes it, whose texts are the longer,
  // quoted mail of a real board.
  const std::string sample = dir + "sample/";
  CheckIo(env->MakeDir(sample), "Unable to create " + sample);
  mkbbs::WriteSampleBbs(host, sample, 1, kHudsonMaxMsgNumber, [](const std::string&) {});
  const std::string sample_base_dir = sample + mkbbs::kMsgBaseHostDir;
  MessageBase sample_base(host, sample_base_dir, false);
  sample_base.OpenMessageBase();
  ReportScan("sample: ", sample_base, sample_base_dir);
  sample_base.CloseMessageBase();

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("memory:  peak resident %.1f MB (goal < 16)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return refused ? 0 : 1;
}

}  // namespace
}  // namespace jolto

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
    if (dir.back() != '/') dir += '/';
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hudson-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return 1;
    dir = tmpl + "/";
  }
  int rc = 1;
  try {
    rc = jolto::Run(dir);
  } catch (const jolto::FatalErrorException& e) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
  }
  if (argc <= 1) std::filesystem::remove_all(dir);
  return rc;
}
