// jolto-msglist on a Hudson base its user may only read: the last messages listed, and no file
// of the base ever opened for writing. The kernel's file events tell an open for writing by
// its close, whatever the user, so the test holds for root too, whom the files' mode does not
// stop.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::TempDir;

// The names of the files in the watched directory whose close the watch has seen since, those
// opened for writing apart.
struct Closes {
  std::set<std::string> written;
  std::set<std::string> read;
};

Closes TakeCloses(int watch) {
  Closes closes;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t got = ::read(watch, buf, sizeof buf);
    if (got <= 0) return closes;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if (event->len > 0) {
        ((event->mask & IN_CLOSE_WRITE) != 0 ? closes.written : closes.read).insert(event->name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(MsglistTest, ABaseThatMayOnlyBeReadIsListedAndNeverOpenedForWriting) {
  TempDir root;
  ASSERT_FALSE(testing::MakeSampleBbs(root, "20").empty());
  const std::string base = root.File("c/RA/MSGBASE/");
  const std::set<std::string> files = {"MsgHdr.Bbs", "MsgIdx.Bbs", "MsgInfo.Bbs", "MsgToIdx.Bbs",
                                       "MsgTxt.Bbs"};
  for (const std::string& name : files) ASSERT_EQ(::chmod((base + name).c_str(), 0444), 0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, base.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);

  const testing::ProgramOutcome listed =
      testing::RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto-msglist", {base, "3"},
                          {"PATH=/usr/bin:/bin"}, root.path(), root.File("list.txt"));
  const Closes closes = TakeCloses(watch);
  ::close(watch);

  EXPECT_EQ(listed.exit_code, 0) << listed.out;
  size_t messages = 0;
  for (size_t at = listed.out.find("\nFrom: "); at != std::string::npos;
       at = listed.out.find("\nFrom: ", at + 1)) {
    ++messages;
  }
  EXPECT_EQ(messages, 3u) << listed.out;
  EXPECT_TRUE(closes.written.empty()) << *closes.written.begin() << " was opened for writing";
  EXPECT_TRUE(std::includes(closes.read.begin(), closes.read.end(), files.begin(), files.end()));
}

TEST(MsglistTest, ABlueWavePacketIsListedByItsAreaList) {
  TempDir root;
  std::vector<std::string> env = testing::MakeSampleBbs(root, "1000");
  ASSERT_FALSE(env.empty());
  env.push_back("PATH=/usr/bin:/bin");
  const std::string bin = JOLTO_BIN_DIR;
  ASSERT_EQ(testing::RunProgram(bin + "/jolto", {"L", "Mary", "Jones"}, env, root.path(),
                                root.File("door.txt"))
                .exit_code,
            0);
  std::string packet;
  for (const auto& e : std::filesystem::directory_iterator(root.path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("HARBOR.", 0) == 0) packet = name;
  }
  ASSERT_EQ(packet.size(), 10u) << "HARBOR.<day><n>";
  ASSERT_EQ(testing::RunProgram("/usr/bin/unzip", {"-q", "-LL", packet}, env, root.path(),
                                root.File("unzip.txt"))
                .exit_code,
            0)
      << "the members in lower case, as some unpackers leave them";

  const testing::ProgramOutcome listed =
      testing::RunProgram(bin + "/jolto-msglist", {root.File("harbor.inf"), "2"}, env, root.path(),
                          root.File("list.txt"));
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  size_t messages = 0;
  for (size_t at = listed.out.find("\nFrom: "); at != std::string::npos;
       at = listed.out.find("\nFrom: ", at + 1)) {
    ++messages;
  }
  EXPECT_EQ(messages, 2u) << listed.out;
  // Headed by the message's number, its area's number and tag, and the date as readers show it.
  EXPECT_TRUE(std::regex_search(
      listed.out,
      std::regex("^#[0-9]+  area [0-9]+ [A-Z0-9_-]+  [0-9]{2} [A-Z][a-z]{2} [0-9]{2}  ")))
      << listed.out;
}

}  // namespace
}  // namespace jolto
