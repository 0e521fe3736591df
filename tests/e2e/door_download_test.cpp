// jolto L as a real process on a sample BBS: the packet it leaves, read back with the real
// unzip and a small reader of its own; the pointers, the door's user record, the log line and
// the work directory afterwards; and the failures of a run with their texts and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

namespace fs = std::filesystem;

using Outcome = testing::ProgramOutcome;
using testing::RunProgram;

// Joins two bytes low byte first, so 0x90 0x01 gives 400. `at()` throws on a file that is too
// short, and the test then fails instead of reading past the end.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// The byte at `at` is the length and the text follows it. Whatever fills the rest of the fixed
// field is left out, so records compare by their text alone.
std::string PString(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

std::string Field(const std::vector<uint8_t>& block, size_t at, size_t width) {
  std::string s(block.begin() + static_cast<long>(at),
                block.begin() + static_cast<long>(at + width));
  // For a field of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
  // the empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A CR LF at the very end adds no empty line, so `back()` on a log is its last real entry. A tail
// without CR LF is kept as a line of its own.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A block number back from its four MSBIN bytes.
uint32_t FromMsbin(const uint8_t* p) {
  int exponent = p[3];
  // Exponent 0 is how the format writes zero, whatever the mantissa bytes hold.
  if (exponent == 0) return 0;
  // The top bit of the third byte is the sign. It takes the place of the mantissa's leading 1, so
  // it is masked here and the 1 put back below.
  uint32_t mantissa = static_cast<uint32_t>(p[0] | (p[1] << 8) | ((p[2] & 0x7F) << 16));
  // Block 5 is stored as 00 00 20 83: the mantissa with its leading 1 is 0xA00000, the exponent
  // 0x83 is 131, and a shift by 152 - 131 = 21 leaves 5.
  return (mantissa | 0x800000u) >> (152 - exponent);
}

// What the tests need of one message header: `block` is compared with the index files, `number`
// with the caller's last-read pointers, and `to` picks out personal mail.
struct QwkMessage {
  uint32_t block = 0;  // of its header, from 1
  int number = 0;
  int area = 0;
  std::string to;
};

// MESSAGES.DAT: the packet's header block, then each message's header block and its text
// blocks, then at most the two net-status blocks.
std::vector<QwkMessage> ReadMessages(const std::vector<uint8_t>& dat, std::string* failure) {
  // *failure is written only when something is wrong, so it must be empty on entry. Messages found
  // before the trouble are still returned, which is why a caller has to look at *failure as well
  // as the list.
  std::vector<QwkMessage> messages;
  if (dat.size() % 128 != 0 || dat.size() < 128) {
    *failure = "MESSAGES.DAT is not made of 128-byte blocks";
    return messages;
  }
  size_t blocks = dat.size() / 128;
  // Block 0 is the packet's own header, so the walk starts behind it.
  size_t b = 1;
  while (b < blocks) {
    std::vector<uint8_t> header(dat.begin() + static_cast<long>(b * 128),
                                dat.begin() + static_cast<long>(b * 128 + 128));
    // A block without the active-message mark ends the walk. What is left from here on is judged
    // by the count of stray blocks below.
    if (header[122] != 0xE1) break;
    QwkMessage m;
    // `b` counts from 0 and the index files from 1: the first message, at b = 1, is block 2.
    m.block = static_cast<uint32_t>(b + 1);
    m.number = std::stoi(Field(header, 1, 7));
    m.area = header[123] | (header[124] << 8);
    m.to = Field(header, 21, 25);
    // The count in the header includes the header block itself. A count of 0 would keep the walk
    // on the same block for ever, so it is refused; a message ending exactly at the end of the
    // file is allowed.
    size_t count = std::stoul(Field(header, 116, 6));
    if (count < 1 || b + count > blocks) {
      *failure = "message " + std::to_string(m.number) + " runs past the file";
      return messages;
    }
    messages.push_back(m);
    b += count;
  }
  if (blocks - b != 0 && blocks - b != 2) *failure = "stray blocks after the last message";
  return messages;
}

// Each test gets a sample BBS of its own in a temporary directory and runs the installed door on
// it. The helpers read the BBS files as raw bytes at fixed offsets, without the door's own record
// code, so a wrong layout in the door can't hide itself.
class DoorDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = root_.File("start/");
    fake_bin_ = root_.File("fakebin/");
    ASSERT_EQ(::mkdir(start_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(fake_bin_.c_str(), 0755), 0);
    bbs_env_ = testing::MakeSampleBbs(root_, "400");
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    // The directory strings end in a slash because file names are simply appended to them.
    ra_ = root_.File("c/RA/");
    msgbase_ = ra_ + "MSGBASE/";
  }

  // Runs the door with start_ as its working directory, where it leaves the packet. The
  // environment is that of the sample BBS plus one PATH, so `path` decides which zip the door
  // finds.
  Outcome Door(const std::vector<std::string>& args, const std::string& path = "/usr/bin:/bin") {
    std::vector<std::string> environment = bbs_env_;
    environment.push_back("PATH=" + path);
    return RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto", args, environment, start_,
                      root_.File("door.out"));
  }

  // A stand-in for zip on a PATH of its own.
  std::string FakeZip(const std::string& script) {
    std::string path = fake_bin_ + "zip";
    WriteText(path, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
    // The directory is returned to be passed to Door as the whole PATH. The script still runs
    // there, as it names /bin/sh in full and `exit` is built into the shell.
    return fake_bin_;
  }

  // The position of the 158-byte record whose name matches exactly, case included, or -1. The same
  // number picks the caller's row in LastRead.Bbs.
  int32_t BbsUserIndex(const std::string& name) {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Bbs");
    for (size_t i = 0; i * 158 < users.size(); ++i) {
      if (PString(users, i * 158) == name) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // A row is 200 words of two bytes, 400 bytes for each user, with area n at element n - 1. For
  // user 2, area 5 the word is at 2 * 400 + 2 * 4 = 808. The index must not be negative.
  std::vector<uint16_t> LastRead(int32_t index) {
    std::vector<uint8_t> all = ReadBytes(msgbase_ + "LastRead.Bbs");
    std::vector<uint16_t> words;
    for (size_t n = 0; n < 200; ++n)
      words.push_back(U16(all, static_cast<size_t>(index) * 400 + 2 * n));
    return words;
  }

  // Cuts the file into 82-byte records; a shorter piece at the end is not returned.
  std::vector<std::vector<uint8_t>> DoorUsers() {
    std::vector<uint8_t> all = ReadBytes(msgbase_ + "Users.Jol");
    std::vector<std::vector<uint8_t>> records;
    for (size_t at = 0; at + 82 <= all.size(); at += 82) {
      records.emplace_back(all.begin() + static_cast<long>(at),
                           all.begin() + static_cast<long>(at + 82));
    }
    return records;
  }

  // Nothing of a run may stay under the temporary path.
  bool WorkDirsGone() { return fs::is_empty(ra_ + "TEMP"); }

  // Unpacks over what is already there without asking, but files of an earlier packet that the new
  // one lacks stay. A test that unpacks twice has to remove the directory in between.
  std::string Unzip(const std::string& packet) {
    std::string dir = root_.File("unpacked/");
    fs::create_directory(dir);
    Outcome o = RunProgram("/usr/bin/unzip", {"-q", "-o", packet, "-d", dir},
                           {"PATH=/usr/bin:/bin"}, root_.path(), root_.File("unzip.out"));
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(o.exit_code, 0) << o.out;
    return dir;
  }

  TempDir root_;
  std::string start_, fake_bin_, ra_, msgbase_;
  std::vector<std::string> bbs_env_;
};

TEST_F(DoorDownloadTest, ACommandLineRunLeavesThePacketAndCommitsWhatItHolds) {
  int32_t caller = BbsUserIndex("John Smith");
  ASSERT_GE(caller, 0);
  std::vector<uint16_t> before = LastRead(caller);
  // John scans every area for his mail; flagged as received once sent, it is not sent again.
  std::vector<uint8_t> users_jol = ReadBytes(msgbase_ + "Users.Jol");
  // The edits here go to fixed offsets of the first record, so that record has to be John's.
  ASSERT_EQ(PString(users_jol, 0), "John Smith");
  ASSERT_EQ(users_jol[80] & 0x01, 0x01);
  users_jol[79] = 1;  // FlagMailAsRead
  testing::WriteBytes(msgbase_ + "Users.Jol", users_jol);
  // Taken after the edit above, so that a difference found later comes from the run itself.
  std::vector<std::vector<uint8_t>> users_before = DoorUsers();

  Outcome o = Door({"L", "John", "Smith"});
  ASSERT_EQ(o.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("Packing HARBOR.QWK"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Thank You For Using Jolto"), std::string::npos);
  ASSERT_TRUE(fs::exists(start_ + "HARBOR.QWK"));
  EXPECT_TRUE(WorkDirsGone());

  std::string dir = Unzip(start_ + "HARBOR.QWK");
  std::vector<uint8_t> dat = ReadBytes(dir + "MESSAGES.DAT");
  ASSERT_GE(dat.size(), 128u);
  EXPECT_EQ(std::string(dat.begin(), dat.begin() + 47),
            "Produced by Jolto - Brandel - Fernwick Software");
  std::string failure;
  std::vector<QwkMessage> messages = ReadMessages(dat, &failure);
  // Checked before the messages are used: a broken file also returns a list, only a shorter one.
  ASSERT_EQ(failure, "");
  ASSERT_FALSE(messages.empty());

  // Each area's index names exactly its messages' header blocks, in packet order; the
  // personal index those addressed to the caller.
  std::map<int, std::vector<uint32_t>> by_area;
  std::vector<uint32_t> personal;
  for (const QwkMessage& m : messages) {
    by_area[m.area].push_back(m.block);
    // The packet carries the caller's name in capitals, unlike the BBS files.
    if (m.to == "JOHN SMITH") personal.push_back(m.block);
  }
  auto read_index = [&](const std::string& name) {
    std::vector<uint8_t> ndx = ReadBytes(dir + name);
    std::vector<uint32_t> blocks;
    // An index entry is five bytes: the block number in four, then one byte that is not compared
    // here.
    for (size_t at = 0; at + 5 <= ndx.size(); at += 5) blocks.push_back(FromMsbin(&ndx[at]));
    return blocks;
  };
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.insert(entry.path().filename());
  for (const auto& [area, blocks] : by_area) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.NDX", area);
    ASSERT_TRUE(files.count(name)) << name;
    // Comparing whole lists catches a missing entry, an extra one and a wrong order alike. Area 7
    // is looked up as 007.NDX.
    EXPECT_EQ(read_index(name), blocks) << name;
  }
  if (personal.empty()) {
    // With no mail for the caller the personal index must be absent, not empty.
    EXPECT_FALSE(files.count("PERSONAL.NDX"));
  } else {
    EXPECT_EQ(read_index("PERSONAL.NDX"), personal);
  }
  EXPECT_TRUE(files.count("DOOR.ID"));

  // The conference list names every area of the packet, and its count matches its pairs.
  std::vector<std::string> control = Lines(ReadText(dir + "CONTROL.DAT"));
  ASSERT_GT(control.size(), 13u);
  EXPECT_EQ(control[4], "42,HARBOR");
  EXPECT_EQ(control[6], "JOHN SMITH");
  size_t conferences = std::stoul(control[10]);
  std::set<int> listed;
  // The pairs start at element 13, each with the area number first, so i = 2 reads element 17.
  for (size_t i = 0; i < conferences; ++i) listed.insert(std::stoi(control.at(13 + 2 * i)));
  // A number listed twice would make the set smaller than the count.
  EXPECT_EQ(listed.size(), conferences);
  for (const auto& [area, blocks] : by_area) EXPECT_TRUE(listed.count(area)) << area;

  // Each pointer that moved now names the highest message of its area in the packet.
  std::vector<uint16_t> after = LastRead(caller);
  int moved = 0;
  for (int area = 1; area <= 200; ++area) {
    uint16_t was = before[static_cast<size_t>(area - 1)];
    uint16_t now = after[static_cast<size_t>(area - 1)];
    // A run may move a pointer forward or leave it, but not back.
    ASSERT_GE(now, was) << area;
    if (now == was) continue;
    ++moved;
    // Stays 0 when the packet holds nothing for the area. A pointer that moved is at least 1, so
    // one that moved without a message fails the comparison.
    int highest = 0;
    for (const QwkMessage& m : messages) {
      if (m.area == area) highest = std::max(highest, m.number);
    }
    EXPECT_EQ(now, highest) << area;
  }
  // Without this the loop would also pass if no pointer had moved at all.
  EXPECT_GT(moved, 0);

  std::vector<std::string> log = Lines(ReadText(ra_ + "RA.LOG"));
  ASSERT_FALSE(log.empty());
  std::string sent = "Jolto sent " + std::to_string(messages.size()) + " Msgs";
  // Only the end of the line is compared, and the count must be the one found by reading the
  // packet itself.
  EXPECT_EQ(log.back().substr(log.back().size() - sent.size()), sent) << log.back();

  // The caller's door record is written back in place with the time of this run.
  std::vector<std::vector<uint8_t>> users_after = DoorUsers();
  // The same number of records shows that the known caller's record was replaced and no second one
  // added.
  ASSERT_EQ(users_after.size(), users_before.size());
  EXPECT_EQ(PString(users_after[0], 0), "John Smith");
  EXPECT_NE(U16(users_after[0], 38), U16(users_before[0], 38));  // date half of LastUsed

  // Everything was committed: the next run has nothing to send and moves nothing.
  Outcome again = Door({"l", "john", "smith"});
  // Typed in small letters, the command and the name must still lead to the same caller.
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("No Messages Found To Send"), std::string::npos) << again.out;
  EXPECT_EQ(LastRead(caller), after);
  EXPECT_TRUE(WorkDirsGone());

  // A caller who takes empty packets still gets one, with the control files and no message.
  users_jol = ReadBytes(msgbase_ + "Users.Jol");
  // Set with OR to keep the other flags of the byte, among them the scan for his mail. The file
  // was read afresh because the runs have rewritten it.
  users_jol[80] |= 0x02;  // RecvEmptyPackets
  testing::WriteBytes(msgbase_ + "Users.Jol", users_jol);
  Outcome empty = Door({"L", "John", "Smith"});
  EXPECT_EQ(empty.exit_code, 0) << empty.out;
  EXPECT_NE(empty.out.find("Packing HARBOR.QWK"), std::string::npos) << empty.out;
  // The first packet's files have the same names and would hide one missing from this packet.
  fs::remove_all(root_.File("unpacked"));
  dir = Unzip(start_ + "HARBOR.QWK");
  for (const char* name : {"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT"}) {
    EXPECT_TRUE(fs::exists(dir + name)) << name;
  }
  EXPECT_TRUE(ReadMessages(ReadBytes(dir + "MESSAGES.DAT"), &failure).empty());
  // ReadMessages also returns an empty list for a malformed file; only an empty failure text shows
  // that the packet is sound and holds no message.
  EXPECT_EQ(failure, "");
  std::string logged = Lines(ReadText(ra_ + "RA.LOG")).back();
  EXPECT_TRUE(logged.ends_with("Jolto sent 0 Msgs")) << logged;
  EXPECT_EQ(LastRead(caller), after);
  EXPECT_TRUE(WorkDirsGone());
}

// Pete is a user of the BBS without a door record. The run adds one but builds no packet, and the
// record is then checked byte by byte against Config.Jol.
TEST_F(DoorDownloadTest, ANewUserGetsADoorRecordWithTheDefaults) {
  int32_t caller = BbsUserIndex("Pete Oliver");
  ASSERT_GE(caller, 0);
  std::vector<uint16_t> before = LastRead(caller);
  size_t known = DoorUsers().size();
  std::vector<uint8_t> config = ReadBytes(ra_ + "Config.Jol");

  Outcome o = Door({"L", "pete", "oliver"});
  ASSERT_EQ(o.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("Adding Qwk User"), std::string::npos) << o.out;
  // No packer chosen yet: nothing is built, and the pointers stay where they were.
  EXPECT_NE(o.out.find("Need to choose valid Archive Packer first"), std::string::npos);
  EXPECT_FALSE(fs::exists(start_ + "HARBOR.QWK"));
  EXPECT_EQ(LastRead(caller), before);
  EXPECT_TRUE(WorkDirsGone());

  std::vector<std::vector<uint8_t>> users = DoorUsers();
  ASSERT_EQ(users.size(), known + 1);
  const std::vector<uint8_t>& r = users.back();
  EXPECT_EQ(PString(r, 0), "Pete Oliver");  // as the BBS spells it
  EXPECT_NE(U16(r, 38), 0);                 // LastUsed written at the end of the run
  // The comparison gives 0 when the configuration byte is 1 and 1 for any other value. The next
  // two bytes follow the same rule.
  EXPECT_EQ(r[40], config[60] != 1);        // WantNewFiles unless the sysop says No
  EXPECT_EQ(r[41], config[61] != 1);
  EXPECT_EQ(r[42], config[62] != 1);
  // Bytes 43 to 71, the end being exclusive.
  EXPECT_TRUE(std::all_of(r.begin() + 43, r.begin() + 72, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(U16(r, 72), U16(config, 56));  // MaxMsgs
  EXPECT_EQ(U16(r, 74), U16(config, 58));  // MaxMsgsPerConf
  EXPECT_EQ(r[76], 0);
  EXPECT_EQ(r[77], ' ');
  EXPECT_EQ(r[78], ' ');
  EXPECT_EQ(r[79], 0);
  EXPECT_EQ(r[80], 0);
  // The mail type a new record starts with; a Blue Wave caller has 3 here.
  EXPECT_EQ(r[81], 1);
}

// A packer that fails is no fatal error: the door reports it, says goodbye and exits with 0, but
// must not commit the pointers, since the caller got no packet.
TEST_F(DoorDownloadTest, APackerThatCannotBeRunOrFailsLeavesThePointersAlone) {
  int32_t caller = BbsUserIndex("John Smith");
  std::vector<uint16_t> before = LastRead(caller);
  struct Case {
    std::string name;
    std::string path;
    std::string text;
  } cases[] = {
      {"no archiver on the path", root_.File("nothing"), "2:Error packing QWK file"},
      {"archiver fails", FakeZip("exit 12"), "12:Error returned from packing program"},
  };
  for (const Case& c : cases) {
    Outcome o = Door({"L", "John", "Smith"}, c.path);
    EXPECT_EQ(o.exit_code, 0) << c.name << "\n" << o.out;
    EXPECT_NE(o.out.find(c.text), std::string::npos) << c.name << "\n" << o.out;
    // Both cases compare with the pointers read before the first, so a move in either one shows.
    EXPECT_EQ(LastRead(caller), before) << c.name;
    EXPECT_TRUE(WorkDirsGone()) << c.name;
    EXPECT_NE(o.out.find("Thank You For Using Jolto"), std::string::npos) << c.name;
  }
}

// The exit code of the archiver is not enough: the door must see that the packet exists before it
// moves pointers or logs anything as sent.
TEST_F(DoorDownloadTest, AnArchiverThatSucceedsWithoutAPacketCommitsNothing) {
  int32_t caller = BbsUserIndex("John Smith");
  std::vector<uint16_t> before = LastRead(caller);
  std::string log_before = ReadText(ra_ + "RA.LOG");
  Outcome o = Door({"L", "John", "Smith"}, FakeZip("exit 0"));
  EXPECT_EQ(o.exit_code, 0) << o.out;
  EXPECT_NE(o.out.find("Error in creating QWK file"), std::string::npos) << o.out;
  EXPECT_EQ(LastRead(caller), before);
  // The whole log is compared, so not a single line may have been added.
  EXPECT_EQ(ReadText(ra_ + "RA.LOG"), log_before);
}

TEST_F(DoorDownloadTest, AFatalErrorEndsWith255AndWritesNothingBack) {
  int32_t caller = BbsUserIndex("John Smith");
  // The three files are kept as raw bytes and compared once at the end, so a write by any of the
  // failing runs is caught.
  std::vector<uint8_t> last_read = ReadBytes(msgbase_ + "LastRead.Bbs");
  std::vector<uint8_t> users_jol = ReadBytes(msgbase_ + "Users.Jol");
  std::vector<uint8_t> users_bbs = ReadBytes(msgbase_ + "Users.Bbs");
  ASSERT_GE(caller, 0);

  // Past the work directory's making, so it must be cleaned up too.
  Outcome unknown = Door({"L", "Nobody", "Here"});
  EXPECT_EQ(unknown.exit_code, 255) << unknown.out;
  EXPECT_NE(unknown.out.find("Unable to find user record"), std::string::npos) << unknown.out;
  // The missing goodbye tells a fatal error from a failed packing, which still ends with it.
  EXPECT_EQ(unknown.out.find("Thank You For Using Jolto"), std::string::npos);
  EXPECT_TRUE(WorkDirsGone());

  // A temporary path that cannot be made: the error says which path, and where it came from.
  const std::vector<uint8_t> config = ReadBytes(ra_ + "Config.Jol");
  std::vector<uint8_t> unusable = config;
  const std::string temp = "C:\\NO\\SUCH\\TEMP";
  // The path is stored as a length byte, here 15, with its text right behind it; older bytes past
  // the text don't count.
  unusable[6064] = static_cast<uint8_t>(temp.size());
  std::copy(temp.begin(), temp.end(), unusable.begin() + 6065);
  testing::WriteBytes(ra_ + "Config.Jol", unusable);
  Outcome no_temp = Door({"L", "John", "Smith"});
  EXPECT_EQ(no_temp.exit_code, 255) << no_temp.out;
  EXPECT_NE(no_temp.out.find("Error in Config Temp Path"), std::string::npos) << no_temp.out;
  // The message must show both forms of the path: the directory it was mapped to under the test's
  // root, and the DOS path as it stands in the configuration.
  EXPECT_NE(
      no_temp.out.find("3: Error creating work directory in " + root_.File("c/NO/SUCH/TEMP/") +
                       " (the Temp File Path \"" + temp + "\" of " + ra_ + "Config.Jol)"),
      std::string::npos)
      << no_temp.out;
  testing::WriteBytes(ra_ + "Config.Jol", config);

  fs::remove(ra_ + "Config.Jol");
  Outcome missing = Door({"L", "John", "Smith"});
  EXPECT_EQ(missing.exit_code, 255) << missing.out;
  EXPECT_NE(missing.out.find("Unable to find Config.Jol"), std::string::npos) << missing.out;
  EXPECT_TRUE(WorkDirsGone());

  EXPECT_EQ(ReadBytes(msgbase_ + "LastRead.Bbs"), last_read);
  EXPECT_EQ(ReadBytes(msgbase_ + "Users.Jol"), users_jol);
  EXPECT_EQ(ReadBytes(msgbase_ + "Users.Bbs"), users_bbs);
}

}  // namespace
}  // namespace jolto
