// An import cut off at any write: `jolto U` runs in a child process on a sample BBS and is killed
// (SIGKILL) or told to stop (SIGTERM) at a chosen write, then the same packet is uploaded again.
// The base must read consistently afterwards and hold every reply exactly once in its own area,
// and the caller's record must have been charged for each netmail reply and counted for each
// message posted exactly once; a stopped door must end cleanly with every key saved.
// JOLTO_LONG_TESTS=1 tries every write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/host/signals.h"
#include "common/testing/fault_env.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/local_console.h"
#include "door/main/door_main.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;

constexpr int kReplies = 12;

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string PString(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

// The replies: a local, an echomail and a netmail area in turn, each subject its own and as the
// base keeps it, each answering the message of its area that `answered` names (the sample BBS
// links replies).
std::vector<RepReply> Replies(const std::map<int, uint16_t>& answered = {}) {
  std::vector<RepReply> replies;
  for (int i = 0; i < kReplies; ++i) {
    RepReply r;
    r.from = "JOHN SMITH";
    r.text = RepText({"Text of reply " + std::to_string(i), "Second line"});
    switch (i % 3) {
      case 0:
        r.area = "3";
        r.status = '+';
        r.to = "MARY JONES";
        r.subject = "Reply " + std::to_string(i);
        break;
      case 1:
        r.area = "5";
        r.subject = "Reply " + std::to_string(i);
        break;
      default:
        r.area = "4";
        r.status = '*';
        r.to = "SOMEBODY";
        r.subject = "@1:234/" + std::to_string(i);
        break;
    }
    if (auto it = answered.find(std::stoi(r.area)); it != answered.end()) {
      r.reply_to = std::to_string(it->second);
    }
    replies.push_back(r);
  }
  return replies;
}

struct Outcome {
  bool killed = false;  // ended by the signal
  int exit_code = -1;
  uint64_t writes = 0;
  std::string out;
};

class UploadCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> assignments = testing::MakeSampleBbs(pristine_, "30");
    ASSERT_EQ(assignments.size(), 2u);
    // The packet, packed once by the real archiver.
    fs::create_directory(pristine_.File("staging"));
    // The first message of each area the replies go to is the one they answer.
    const std::vector<uint8_t> hdr = ReadBytes(pristine_.File("c/RA/MSGBASE/MsgHdr.Bbs"));
    for (size_t at = 0; at + 187 <= hdr.size(); at += 187) {
      const int area = hdr[at + 26];
      if (area >= 3 && area <= 5) answered_.emplace(area, U16(hdr, at));
    }
    for (int area : {3, 4, 5}) ASSERT_TRUE(answered_.count(area)) << "no message in area " << area;
    RepWriter w("HARBOR");
    for (const RepReply& r : Replies(answered_)) w.Add(r);
    ASSERT_TRUE(w.WriteFile(pristine_.File("staging/HARBOR.MSG")));
    testing::ProgramOutcome zip = testing::RunProgram(
        "/usr/bin/zip", {"-q", "-j", "HARBOR.REP", "HARBOR.MSG"}, {"PATH=/usr/bin:/bin"},
        pristine_.File("staging"), pristine_.File("zip.out"));
    ASSERT_EQ(zip.exit_code, 0) << zip.out;
    default_area_ = U16(ReadBytes(pristine_.File("c/RA/Config.Jol")), 54);
    sample_records_ = ReadBytes(pristine_.File("c/RA/MSGBASE/MsgHdr.Bbs")).size() / 187;
    ASSERT_NE(default_area_, 3);
    ASSERT_NE(default_area_, 5);
    ASSERT_NE(default_area_, 4);
  }

  // A fresh copy of the sample BBS, with the packet in the start directory.
  void FreshBbs() {
    fs::remove_all(root_.File("c"));
    fs::remove_all(root_.File("start"));
    fs::copy(pristine_.File("c"), root_.File("c"), fs::copy_options::recursive);
    fs::create_directory(root_.File("start"));
    PutPacket();
  }
  void PutPacket() {
    fs::copy_file(pristine_.File("staging/HARBOR.REP"), root_.File("start/HARBOR.REP"),
                  fs::copy_options::overwrite_existing);
  }
  std::string MsgBase() const { return root_.File("c/RA/MSGBASE/"); }

  // jolto U for John Smith in a child process; with signal set, raised at the write-th write.
  Outcome RunDoor(uint64_t write = 0, int signal = 0, bool torn = false) {
    const std::string out_path = root_.File("door.out");
    pid_t child = fork();
    if (child == 0) {
      std::vector<std::string> assignments = {"JOLTO_DRIVE_C=" + root_.File("c"), "RA=C:\\RA"};
      if (!testing::EnterSampleBbs(assignments, root_.File("start"))) std::_Exit(100);
      std::unique_ptr<Env> real = NewPosixEnv();
      FaultEnv env(*real);
      env.SetRealSleep(false);
      std::unique_ptr<SignalWatch> watch;
      if (signal == SIGTERM) watch = std::make_unique<SignalWatch>();
      if (write > 0) env.RaiseAtWrite(write, signal, torn);
      std::ostringstream out;
      StreamConsole console(out);
      int code = DoorMain(env, console, {"U", "John", "Smith"}, {30, 10}, watch.get());
      out << "\nwrites=" << env.writes() << "\n";
      testing::WriteText(out_path, out.str());
      std::_Exit(code);
    }
    Outcome o;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
      ADD_FAILURE() << "no child";
      return o;
    }
    o.killed = WIFSIGNALED(status);
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!o.killed && fs::exists(out_path)) {
      o.out = ReadText(out_path);
      size_t at = o.out.rfind("writes=");
      if (at != std::string::npos) o.writes = std::stoull(o.out.substr(at + 7));
    }
    fs::remove(out_path);
    return o;
  }

  // The base reads consistently: as many whole records in each index file, numbers rising to
  // HighMsg, counters that count the headers, texts inside MsgTxt.Bbs, links that name messages
  // of the base linking back. Returns the headers' area, sender, subject and links.
  struct Message {
    int area;
    std::string from, subject;
    uint16_t reply_to = 0, next_reply = 0;
  };
  std::vector<Message> CheckBase() {
    std::vector<Message> messages;
    const std::vector<uint8_t> idx = ReadBytes(MsgBase() + "MsgIdx.Bbs");
    const std::vector<uint8_t> hdr = ReadBytes(MsgBase() + "MsgHdr.Bbs");
    const std::vector<uint8_t> to = ReadBytes(MsgBase() + "MsgToIdx.Bbs");
    const std::vector<uint8_t> txt = ReadBytes(MsgBase() + "MsgTxt.Bbs");
    const std::vector<uint8_t> info = ReadBytes(MsgBase() + "MsgInfo.Bbs");
    EXPECT_EQ(idx.size() % 3, 0u);
    EXPECT_EQ(hdr.size() % 187, 0u);
    EXPECT_EQ(to.size() % 36, 0u);
    EXPECT_EQ(txt.size() % 256, 0u);
    const size_t n = hdr.size() / 187;
    EXPECT_EQ(idx.size() / 3, n);
    EXPECT_EQ(to.size() / 36, n);
    if (idx.size() / 3 != n || to.size() / 36 != n) return messages;
    std::map<int, int> per_area;
    std::map<uint16_t, size_t> numbers;  // record of each message number
    std::set<uint16_t> echo_posted, net_posted;
    int last = 0;
    for (size_t r = 0; r < n; ++r) {
      const size_t at = r * 187;
      const int number = U16(hdr, at);
      EXPECT_GT(number, last) << "record " << r;
      last = number;
      EXPECT_EQ(U16(idx, r * 3), number);
      EXPECT_EQ(idx[r * 3 + 2], hdr[at + 26]);
      EXPECT_LE((size_t{U16(hdr, at + 8)} + U16(hdr, at + 10)) * 256, txt.size()) << number;
      ++per_area[hdr[at + 26]];
      if (r >= sample_records_ && (hdr[at + 26] == 4 || hdr[at + 26] == 5)) {
        (hdr[at + 26] == 4 ? net_posted : echo_posted).insert(static_cast<uint16_t>(r));
      }
      messages.push_back({hdr[at + 26], PString(hdr, at + 78), PString(hdr, at + 114),
                          U16(hdr, at + 2), U16(hdr, at + 4)});
      numbers[static_cast<uint16_t>(number)] = r;
    }
    for (size_t r = 0; r < n; ++r) {
      const Message& m = messages[r];
      if (m.next_reply != 0) {
        const auto answer = numbers.find(m.next_reply);
        EXPECT_TRUE(answer != numbers.end()) << "record " << r << " NextReply " << m.next_reply;
        if (answer != numbers.end()) {
          EXPECT_EQ(messages[answer->second].reply_to, U16(hdr, r * 187)) << "record " << r;
        }
      }
      // The door's own: a reply names the message it answers in its area; a copy moved aside
      // names none.
      if (r >= sample_records_) {
        const auto it = answered_.find(m.area);
        EXPECT_EQ(m.reply_to, m.from == "Jolto" || it == answered_.end() ? 0 : it->second)
            << m.subject;
      }
    }
    EXPECT_EQ(U16(info, 2), last);
    EXPECT_EQ(U16(info, 4), n);
    for (int a = 1; a <= 200; ++a) {
      EXPECT_EQ(U16(info, 6 + 2 * static_cast<size_t>(a - 1)), per_area[a]) << "area " << a;
    }
    // The door's messages of echomail and netmail areas are listed for the mail processor, each
    // once.
    for (auto [name, listed_here] :
         {std::pair{"ECHOMAIL.BBS", &echo_posted}, std::pair{"NETMAIL.BBS", &net_posted}}) {
      std::vector<uint8_t> list =
          fs::exists(MsgBase() + name) ? ReadBytes(MsgBase() + name) : std::vector<uint8_t>{};
      EXPECT_EQ(list.size() % 2, 0u) << name;
      std::set<uint16_t> listed;
      for (size_t i = 0; i + 1 < list.size(); i += 2) {
        EXPECT_TRUE(listed.insert(U16(list, i)).second) << name << " lists twice " << U16(list, i);
      }
      for (uint16_t r : *listed_here) EXPECT_TRUE(listed.count(r)) << name << " lacks " << r;
    }
    return messages;
  }

  // John Smith's NetmailPending and MsgsPosted in Users.Bbs.
  struct Figures {
    uint16_t pending = 0;
    uint16_t posted = 0;
  };
  Figures CallerFigures() {
    const std::vector<uint8_t> users = ReadBytes(MsgBase() + "Users.Bbs");
    for (size_t at = 0; at + 158 <= users.size(); at += 158) {
      if (PString(users, at) == "John Smith") return {U16(users, at + 126), U16(users, at + 128)};
    }
    ADD_FAILURE() << "no John Smith in Users.Bbs";
    return {};
  }
  // The caller has been charged for every netmail reply once and counted for every message the
  // door posted (a copy moved as a duplicate is one too), whatever became of the runs.
  void ExpectChargedAndCountedOnce(size_t messages) {
    const Figures now = CallerFigures();
    EXPECT_EQ(now.pending, charged_.pending);
    EXPECT_EQ(now.posted, before_.posted + messages - sample_records_);
  }

  // Every reply once in its own area (copies moved to the default area as duplicates aside).
  void ExpectEachReplyOnce(const std::vector<Message>& messages) {
    for (const RepReply& r : Replies()) {
      const int area = std::stoi(r.area);
      const std::string& subject = r.subject;
      long in_area = std::count_if(messages.begin(), messages.end(), [&](const Message& m) {
        return m.area == area && m.subject == subject;
      });
      EXPECT_EQ(in_area, 1) << subject;
      for (const Message& m : messages) {
        if (m.subject == subject && m.area != area) {
          EXPECT_EQ(m.area, default_area_) << subject;
          EXPECT_EQ(m.from, "Jolto") << subject;
        }
      }
    }
  }

  // The kill points: every write when asked for, else a spread over the whole run.
  std::vector<uint64_t> KillPoints(uint64_t writes) {
    std::vector<uint64_t> points;
    const char* env = std::getenv("JOLTO_LONG_TESTS");
    const uint64_t step = env != nullptr && std::string(env) == "1" ? 1 : 9;
    for (uint64_t w = 1; w <= writes; w += step) points.push_back(w);
    return points;
  }

  // A fresh BBS killed at each point (with the write done whole and torn), then the same packet
  // uploaded again, which posts all and ends well; check looks at the base then. Ends at the
  // first failure.
  void KillAndRetry(const std::vector<uint64_t>& points,
                    const std::function<void(const std::vector<Message>&)>& check) {
    for (uint64_t point : points) {
      for (bool torn : {false, true}) {
        SCOPED_TRACE("killed at write " + std::to_string(point) + (torn ? ", torn" : ""));
        FreshBbs();
        const Outcome killed = RunDoor(point, SIGKILL, torn);
        ASSERT_TRUE(killed.killed) << killed.out;
        PutPacket();
        const Outcome retry = RunDoor();
        ASSERT_EQ(retry.exit_code, 0) << retry.out;
        EXPECT_EQ(retry.out.find("not posted"), std::string::npos) << retry.out;
        check(CheckBase());
        EXPECT_EQ(ReadBytes(MsgBase() + "Dupe.Jol").size(), 32768u);
        if (HasFailure()) return;
      }
    }
  }

  TempDir pristine_;
  TempDir root_;
  std::map<int, uint16_t> answered_;  // area: the message the replies there answer
  int default_area_ = 0;
  size_t sample_records_ = 0;
  // The caller's figures before any upload, and once the packet is posted.
  Figures before_, charged_;
};

TEST_F(UploadCrashTest, AKilledImportRetriedPostsEveryReplyExactlyOnce) {
  FreshBbs();
  before_ = CallerFigures();
  const Outcome clean = RunDoor();
  ASSERT_EQ(clean.exit_code, 0) << clean.out;
  ASSERT_GT(clean.writes, uint64_t{kReplies} * 5);
  const std::vector<Message> posted = CheckBase();
  ExpectEachReplyOnce(posted);
  // Each answered message names the first reply to it.
  for (size_t r = 0; r < sample_records_; ++r) {
    const Message& m = posted[r];
    const bool answered = answered_.count(m.area) && answered_[m.area] == r + 1;
    EXPECT_EQ(m.next_reply != 0, answered) << "record " << r;
  }
  charged_ = CallerFigures();
  ASSERT_GT(charged_.pending, before_.pending);
  ASSERT_EQ(charged_.posted, before_.posted + kReplies);

  KillAndRetry(KillPoints(clean.writes), [&](const std::vector<Message>& messages) {
    ExpectEachReplyOnce(messages);
    ExpectChargedAndCountedOnce(messages.size());
  });
}

// A reply moved aside before its duplicate check keeps no key, so a retry posts it again; the
// caller is counted for each time it reached the base, a kill between its post and his record
// at any write included.
TEST_F(UploadCrashTest, AReplyMovedAsideIsCountedForEachTimeItReachedTheBase) {
  RepWriter w("HARBOR");
  RepReply moved;
  moved.from = "JOHN SMITH";
  moved.area = "250";
  moved.subject = "No such area";
  moved.text = RepText({"Text of the reply"});
  w.Add(moved);
  ASSERT_TRUE(w.WriteFile(pristine_.File("staging/HARBOR.MSG")));
  fs::remove(pristine_.File("staging/HARBOR.REP"));
  ASSERT_EQ(testing::RunProgram("/usr/bin/zip", {"-q", "-j", "HARBOR.REP", "HARBOR.MSG"},
                                {"PATH=/usr/bin:/bin"}, pristine_.File("staging"),
                                pristine_.File("zip.out"))
                .exit_code,
            0);
  FreshBbs();
  before_ = CallerFigures();
  const Outcome clean = RunDoor();
  ASSERT_EQ(clean.exit_code, 0) << clean.out;
  ASSERT_EQ(CheckBase().size(), sample_records_ + 1);
  charged_ = CallerFigures();
  ASSERT_EQ(charged_.posted, before_.posted + 1);

  std::vector<uint64_t> every(clean.writes);
  std::iota(every.begin(), every.end(), uint64_t{1});
  KillAndRetry(every, [&](const std::vector<Message>& messages) {
    ExpectChargedAndCountedOnce(messages.size());
  });
}

TEST_F(UploadCrashTest, AStopDuringTheImportFinishesTheReplyAndEndsCleanly) {
  FreshBbs();
  before_ = CallerFigures();
  const Outcome clean = RunDoor();
  ASSERT_EQ(clean.exit_code, 0) << clean.out;
  const size_t sample_messages = CheckBase().size() - kReplies;
  charged_ = CallerFigures();

  // The later the stop, the more replies got in: none for a stop before the import, some for
  // one during it.
  size_t posted_before = 0;
  bool stopped_midway = false;
  for (uint64_t point : KillPoints(clean.writes)) {
    SCOPED_TRACE("stopped at write " + std::to_string(point));
    FreshBbs();
    const Outcome stopped = RunDoor(point, SIGTERM);
    ASSERT_EQ(stopped.exit_code, 0) << stopped.out;
    // Nothing is left half written, the work directory is gone, and what was not imported
    // stays in the packet.
    const std::vector<Message> after_stop = CheckBase();
    const size_t posted = after_stop.size() - sample_messages;
    EXPECT_TRUE(fs::is_empty(root_.File("c/RA/TEMP")));
    EXPECT_EQ(fs::exists(root_.File("start/HARBOR.REP")), posted < kReplies) << posted;
    if (point == 1) {
      EXPECT_EQ(posted, 0u);
    }
    EXPECT_GE(posted, posted_before);
    posted_before = posted;
    stopped_midway = stopped_midway || (posted > 0 && posted < kReplies);

    // The retry posts the rest: every key of the stopped run was saved.
    PutPacket();
    const Outcome retry = RunDoor();
    ASSERT_EQ(retry.exit_code, 0) << retry.out;
    const std::vector<Message> messages = CheckBase();
    ExpectEachReplyOnce(messages);
    ExpectChargedAndCountedOnce(messages.size());
    EXPECT_EQ(messages.size(), sample_messages + 2 * kReplies - (kReplies - posted)) << posted;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(stopped_midway);
}

}  // namespace
}  // namespace jolto
