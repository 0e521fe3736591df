// Benchmark of many nodes at once, run by hand: 1, 4 and 16 doors started together on one
// sample BBS (message-base lock on), each a `jolto U` of 50 distinct replies, then 16 `jolto L`
// together; each round against the same runs one after another, with the ratio of the two
// (the goal: 16 at once within 2x the same 16 one after another). After every round the base
// is checked: whole records, counters that count them, and every reply of the round exactly
// once.
// Usage: crowd_bench [directory of jolto, default: this program's]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/host.h"
#include "common/testing/added_callers.h"
#include "common/testing/program.h"
#include "common/testing/temp_dir.h"
#include "tools/mkbbs/sample_bbs.h"
#include "tools/mkrep/rep_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using jolto::testing::ReadBytes;
using jolto::testing::WriteBytes;

constexpr int kMostDoors = 16;
constexpr int kRepliesEach = 50;
constexpr size_t kHdrSize = 187;

class NullSink : public jolto::NoticeSink {
 public:
  void LocalNotice(const std::string&) override {}
};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string PString(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string CallerName(int door) {
  return "Crowd Caller" + std::to_string(door);
}

std::string Subject(int round, int door, int reply) {
  return "Round " + std::to_string(round) + " door " + std::to_string(door) + " reply " +
         std::to_string(reply);
}

class Crowd {
 public:
  Crowd(const std::string& bin, const std::string& root) : door_(bin + "/jolto"), root_(root) {
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    NullSink sink;
    env->SetNoticeSink(&sink);
    jolto::Host host{*env, sink, jolto::RetryPolicy{1, 0}};
    fs::create_directories(root_ + "c");
    jolto::mkbbs::SampleBbsSummary summary =
        jolto::mkbbs::WriteSampleBbs(host, root_ + "c/", 1, 30, [](const std::string&) {});
    packet_id_ = summary.packet_id;
    env_ = {"JOLTO_DRIVE_C=" + root_ + "c", std::string("RA=") + jolto::mkbbs::kRaEnvValue,
            "PATH=/usr/bin:/bin"};
    msgbase_ = root_ + "c/" + jolto::mkbbs::kMsgBaseHostDir;

    std::vector<std::string> names;
    for (int d = 0; d < kMostDoors; ++d) {
      names.push_back(CallerName(d));
      fs::create_directories(StartDir(d));
    }
    jolto::testing::AddCallers(msgbase_, names);
  }

  // Puts each door's reply packet of the round in its start directory, packed by the real
  // archiver.
  void PackReplies(int round, int doors) {
    for (int d = 0; d < doors; ++d) {
      jolto::RepWriter w(packet_id_);
      if (!configured_[static_cast<size_t>(d)]) {
        // A new door user chooses his packer and area with his first upload, for the downloads.
        jolto::RepReply config;
        config.to = "JOLTO";
        config.from = CallerName(d);
        config.subject = "CONFIG";
        config.text = jolto::RepText({"PACKER Z", "ADD 1"});
        w.Add(config);
        configured_[static_cast<size_t>(d)] = true;
      }
      for (int i = 0; i < kRepliesEach; ++i) {
        jolto::RepReply r;
        r.area = "1";
        r.from = CallerName(d);
        r.subject = Subject(round, d, i);
        r.text = jolto::RepText({"Reply " + std::to_string(i) + " of round " +
                                     std::to_string(round) + " from door " + std::to_string(d),
                                 "A second line of text."});
        w.Add(r);
      }
      const std::string msg = packet_id_ + ".MSG";
      if (!w.WriteFile(StartDir(d) + msg)) throw std::runtime_error("cannot write " + msg);
      Run("/usr/bin/zip", {"-q", "-m", packet_id_ + ".REP", msg}, StartDir(d));
    }
  }

  // The doors' runs, all started together or each after the one before; the seconds taken.
  double RunDoors(const std::string& command, int doors, bool together) {
    std::vector<pid_t> pids;
    const Clock::time_point t0 = Clock::now();
    for (int d = 0; d < doors; ++d) {
      const std::string dir = StartDir(d);
      pid_t pid = jolto::testing::StartProgram(
          door_, {command, "Crowd", "Caller" + std::to_string(d)}, env_, dir, dir + "door.out");
      if (together) {
        pids.push_back(pid);
      } else {
        Reap(pid, d);
      }
    }
    for (int d = 0; d < static_cast<int>(pids.size()); ++d) Reap(pids[static_cast<size_t>(d)], d);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }

  // The base reads whole: as many records in each index as headers, numbers rising to HighMsg,
  // the counters counting the headers; the subjects (lower case) with how often each is there.
  std::map<std::string, int> CheckBase() const {
    const std::vector<uint8_t> idx = ReadBytes(msgbase_ + "MsgIdx.Bbs");
    const std::vector<uint8_t> hdr = ReadBytes(msgbase_ + "MsgHdr.Bbs");
    const std::vector<uint8_t> to = ReadBytes(msgbase_ + "MsgToIdx.Bbs");
    const std::vector<uint8_t> txt = ReadBytes(msgbase_ + "MsgTxt.Bbs");
    const std::vector<uint8_t> info = ReadBytes(msgbase_ + "MsgInfo.Bbs");
    const size_t n = hdr.size() / kHdrSize;
    if (hdr.size() % kHdrSize != 0 || idx.size() != n * 3 || to.size() != n * 36 ||
        txt.size() % 256 != 0) {
      throw std::runtime_error("the base's files are not whole records of as many messages");
    }
    std::map<std::string, int> subjects;
    std::map<int, int> per_area;
    int last = 0;
    for (size_t r = 0; r < n; ++r) {
      const size_t at = r * kHdrSize;
      const int number = U16(hdr, at);
      if (number <= last || U16(idx, r * 3) != number || idx[r * 3 + 2] != hdr[at + 26] ||
          (size_t{U16(hdr, at + 8)} + U16(hdr, at + 10)) * 256 > txt.size()) {
        throw std::runtime_error("message record " + std::to_string(r) + " is out of order");
      }
      last = number;
      ++per_area[hdr[at + 26]];
      ++subjects[Lower(PString(hdr, at + 114))];
    }
    bool counted = U16(info, 2) == last && U16(info, 4) == n;
    for (int a = 1; a <= 200; ++a) {
      counted = counted && U16(info, 6 + 2 * static_cast<size_t>(a - 1)) == per_area[a];
    }
    if (!counted) throw std::runtime_error("MsgInfo.Bbs does not count the messages");
    return subjects;
  }

  // Every reply of the round once in the base, and nothing else added.
  void CheckRound(int round, int doors, size_t messages_before) const {
    std::map<std::string, int> subjects = CheckBase();
    size_t messages = 0;
    for (const auto& [subject, count] : subjects) messages += static_cast<size_t>(count);
    if (messages != messages_before + static_cast<size_t>(doors * kRepliesEach)) {
      throw std::runtime_error("round " + std::to_string(round) + ": " +
                               std::to_string(messages - messages_before) + " messages added");
    }
    for (int d = 0; d < doors; ++d) {
      for (int i = 0; i < kRepliesEach; ++i) {
        if (subjects[Lower(Subject(round, d, i))] != 1) {
          throw std::runtime_error("not once in the base: " + Subject(round, d, i));
        }
      }
    }
  }

  size_t Messages() const { return ReadBytes(msgbase_ + "MsgHdr.Bbs").size() / kHdrSize; }

  // Each caller's packet of the download round, and no packet left from before.
  void CheckPackets(int doors) const {
    for (int d = 0; d < doors; ++d) {
      const std::string packet = StartDir(d) + packet_id_ + ".QWK";
      if (!fs::exists(packet) || fs::file_size(packet) == 0) {
        throw std::runtime_error("no packet for " + CallerName(d));
      }
    }
  }
  void RemovePackets(int doors) const {
    for (int d = 0; d < doors; ++d) fs::remove(StartDir(d) + packet_id_ + ".QWK");
  }

  const std::string& msgbase() const { return msgbase_; }

 private:
  std::string StartDir(int d) const { return root_ + "start" + std::to_string(d) + "/"; }

  void Reap(pid_t pid, int door) const {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      throw std::runtime_error("the door of " + CallerName(door) +
                               " failed: " + jolto::testing::ReadText(StartDir(door) + "door.out"));
    }
  }

  void Run(const std::string& program, const std::vector<std::string>& args,
           const std::string& dir) const {
    jolto::testing::ProgramOutcome out =
        jolto::testing::RunProgram(program, args, env_, dir, dir + "run.out");
    if (out.exit_code != 0) throw std::runtime_error(program + " failed: " + out.out);
  }

  std::string door_;
  std::string root_;
  std::string packet_id_;
  std::vector<std::string> env_;
  std::string msgbase_;
  std::vector<bool> configured_ = std::vector<bool>(kMostDoors, false);
};

void Report(const std::string& what, double together, double one_by_one) {
  std::printf("%-30s at once %7.3f s, one after another %7.3f s, ratio %6.2f\n", what.c_str(),
              together, one_by_one, together / one_by_one);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string bin = argc > 1 ? fs::absolute(argv[1]).string()
                                   : fs::read_symlink("/proc/self/exe").parent_path().string();
  try {
    jolto::testing::TempDir root;
    Crowd crowd(bin, root.path());
    int round = 0;
    double last_together = 0;
    double last_one_by_one = 0;
    for (int doors : {1, 4, kMostDoors}) {
      double seconds[2] = {0, 0};
      for (bool together : {true, false}) {
        ++round;
        crowd.PackReplies(round, doors);
        const size_t before = crowd.Messages();
        seconds[together ? 0 : 1] = crowd.RunDoors("U", doors, together);
        crowd.CheckRound(round, doors, before);
      }
      Report(std::to_string(doors) + (doors == 1 ? " upload" : " uploads") + " of " +
                 std::to_string(kRepliesEach) + " replies",
             seconds[0], seconds[1]);
      last_together = seconds[0];
      last_one_by_one = seconds[1];
    }

    // Every caller takes the same packet both times: his pointers as they were before.
    const std::vector<uint8_t> last_read = ReadBytes(crowd.msgbase() + "LastRead.Bbs");
    const size_t messages = crowd.Messages();
    double downloads[2] = {0, 0};
    for (bool together : {true, false}) {
      WriteBytes(crowd.msgbase() + "LastRead.Bbs", last_read);
      crowd.RemovePackets(kMostDoors);
      downloads[together ? 0 : 1] = crowd.RunDoors("L", kMostDoors, together);
      crowd.CheckPackets(kMostDoors);
      crowd.CheckBase();
      if (crowd.Messages() != messages) throw std::runtime_error("a download changed the base");
    }
    Report(std::to_string(kMostDoors) + " downloads", downloads[0], downloads[1]);
    // Without a reply packet in his start directory, each download says so and pauses 500 ms.
    std::printf("  (one after another without those pauses: %.3f s)\n",
                downloads[1] - 0.5 * kMostDoors);
    std::printf("goal: %d uploads at once within 2x the same one after another: %.2fx\n",
                kMostDoors, last_together / last_one_by_one);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
