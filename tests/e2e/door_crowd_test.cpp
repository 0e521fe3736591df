// Eight doors at once on one sample BBS, each for a caller new to the door: half import a reply
// packet (jolto U), half import one that chooses a packer and then take a packet (jolto L).
// Every new caller gets one door record, every reply lands once, every log line arrives whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/added_callers.h"
#include "common/testing/program.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;

constexpr int kDoors = 8;
constexpr int kRepliesEach = 20;
constexpr size_t kDoorUserSize = 82;

std::string PString(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

std::string CallerName(int door) {
  return "New Caller" + std::to_string(door);
}

TEST(DoorCrowdTest, EightNewCallersAtOnceLoseNothing) {
  TempDir root;
  std::vector<std::string> env = testing::MakeSampleBbs(root, "30");
  ASSERT_EQ(env.size(), 2u);
  env.push_back("PATH=/usr/bin:/bin");
  const std::string msgbase = root.File("c/RA/MSGBASE/");

  std::vector<std::string> names;
  for (int d = 0; d < kDoors; ++d) names.push_back(CallerName(d));
  testing::AddCallers(msgbase, names);
  const std::vector<uint8_t> door_users_before = ReadBytes(msgbase + "Users.Jol");
  const size_t log_before = ReadText(root.File("c/RA/RA.LOG")).size();

  // Each caller's packet, packed by the real archiver in the caller's start directory.
  for (int d = 0; d < kDoors; ++d) {
    const std::string dir = root.File("start" + std::to_string(d) + "/");
    fs::create_directory(dir);
    RepWriter w("HARBOR");
    if (d % 2 == 1) {
      RepReply config;
      config.to = "JOLTO";
      config.subject = "CONFIG";
      config.text = RepText({"PACKER Z", "ADD 1"});
      w.Add(config);
    }
    for (int i = 0; i < kRepliesEach; ++i) {
      RepReply r;
      r.area = "1";
      r.from = CallerName(d);
      r.subject = "Door " + std::to_string(d) + " reply " + std::to_string(i);
      r.text = RepText({"Text"});
      w.Add(r);
    }
    ASSERT_TRUE(w.WriteFile(dir + "HARBOR.MSG"));
    testing::ProgramOutcome zip = testing::RunProgram(
        "/usr/bin/zip", {"-q", "-m", "HARBOR.REP", "HARBOR.MSG"}, env, dir, dir + "zip.out");
    ASSERT_EQ(zip.exit_code, 0) << zip.out;
  }

  std::vector<pid_t> doors;
  for (int d = 0; d < kDoors; ++d) {
    const std::string dir = root.File("start" + std::to_string(d) + "/");
    doors.push_back(testing::StartProgram(
        std::string(JOLTO_BIN_DIR) + "/jolto",
        {d % 2 == 0 ? "U" : "L", "New", "Caller" + std::to_string(d)}, env, dir, dir + "door.out"));
  }
  for (int d = 0; d < kDoors; ++d) {
    const std::string dir = root.File("start" + std::to_string(d) + "/");
    EXPECT_EQ(testing::WaitProgram(doors[static_cast<size_t>(d)]), 0) << ReadText(dir + "door.out");
    if (d % 2 == 1) {
      EXPECT_TRUE(fs::exists(dir + "HARBOR.QWK")) << ReadText(dir + "door.out");
    }
  }

  // One door record for each new caller, after the old ones, and no piece of one.
  std::vector<uint8_t> door_users = ReadBytes(msgbase + "Users.Jol");
  ASSERT_EQ(door_users.size(), door_users_before.size() + kDoors * kDoorUserSize);
  EXPECT_TRUE(std::equal(door_users_before.begin(), door_users_before.end(), door_users.begin()));
  std::map<std::string, int> records;
  for (size_t at = door_users_before.size(); at < door_users.size(); at += kDoorUserSize) {
    ++records[PString(door_users, at)];
  }
  for (int d = 0; d < kDoors; ++d) EXPECT_EQ(records[CallerName(d)], 1) << CallerName(d);

  // Every reply once in the base.
  std::vector<uint8_t> hdr = ReadBytes(msgbase + "MsgHdr.Bbs");
  std::map<std::string, int> subjects;
  for (size_t at = 0; at + 187 <= hdr.size(); at += 187) ++subjects[PString(hdr, at + 114)];
  for (int d = 0; d < kDoors; ++d) {
    for (int i = 0; i < kRepliesEach; ++i) {
      std::string s = "Door " + std::to_string(d) + " Reply " + std::to_string(i);
      EXPECT_EQ(subjects[s], 1) << s;
    }
  }

  // Every log line whole: one per reply posted and one per packet taken, none run together.
  std::istringstream log(ReadText(root.File("c/RA/RA.LOG")).substr(log_before));
  int posted = 0, sent = 0;
  for (std::string line; std::getline(log, line);) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << line;
    EXPECT_EQ(line.rfind("> ", 0), 0u) << line;
    if (line.find("QWK Message posted in area #1\r") != std::string::npos) ++posted;
    if (line.find("Jolto sent ") != std::string::npos) ++sent;
    EXPECT_EQ(line.find('>', 1), std::string::npos) << line;
  }
  EXPECT_EQ(posted, kDoors * kRepliesEach);
  EXPECT_EQ(sent, kDoors / 2);
}

}  // namespace
}  // namespace jolto
