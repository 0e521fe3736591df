// jolto-mkbbs as a user runs it: the files of a sample BBS, read back byte by byte at the BBS's
// own offsets, the environment it prints, repeatability, and its refusal to write over a
// directory in use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;

using MkbbsRun = testing::ProgramOutcome;

// The shell's single quotes, as the tool prints a directory.
std::string Quote(const std::string& s) {
  // Within single quotes the shell gives no character a special meaning, and only the quote itself
  // ends the string. Each one is therefore written as close, escaped quote, reopen: it's becomes
  // 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

MkbbsRun RunMkbbs(const TempDir& scratch, const std::vector<std::string>& args) {
  return testing::RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto-mkbbs", args,
                             {"PATH=/usr/bin:/bin"}, scratch.path(), scratch.File("out"),
                             scratch.File("err"));
}

// Reads a two-byte number, low byte first: 00 4B is 0x4B00, or 19200. at() throws when the file is
// too short, so a truncated file fails the test instead of being read past its end.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Reads a length byte and that many characters. The length is capped at the field's width, so a
// wrong length byte cannot pull in the next field: a byte of 200 in a field of width 35 yields 35
// characters.
std::string PString(const std::vector<uint8_t>& b, size_t at, size_t width) {
  const size_t len = std::min<size_t>(b.at(at), width);
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at + 1 + len));
}

// Every regular file below dir, by path relative to it.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& dir) {
  // Relative keys such as RA/MSGBASE/MsgTxt.Bbs are the same whatever directory a sample was
  // written to, so two trees can be compared entry by entry.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadBytes(e.path());
  }
  return files;
}

// "C:\RA\MSGBASE\" below the directory that stands for drive C:.
std::string OnDriveC(const std::string& root, const std::string& dos) {
  EXPECT_EQ(dos.substr(0, 3), "C:\\") << dos;
  std::string path = root;
  for (char c : dos.substr(3)) path += c == '\\' ? '/' : c;
  return path;
}

// The number of messages expected when the tool runs without --messages, as it does for the shared
// sample.
constexpr uint32_t kSampleMessages = 3000;
// Size of one record in MsgHdr.Bbs; record r starts at r * kHdr.
constexpr size_t kHdr = 187;

// One default sample, shared by the tests that only read it.
class SampleBbs : public ::testing::Test {
 protected:
  // gtest calls this once before the first test of the suite, so the tool runs a single time.
  // Since all tests of the suite see the same files, none of them may change the sample.
  static void SetUpTestSuite() {
    scratch_ = new TempDir;
    // The trailing slash lets tests append relative paths directly.
    root_ = new std::string(scratch_->File("bbs/"));
    run_ = new MkbbsRun(RunMkbbs(*scratch_, {*root_}));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete root_;
    delete scratch_;
  }
  // Checked before each test, so that a failed run is reported with the tool's own message and the
  // test body, which would look for missing files, does not start.
  void SetUp() override { ASSERT_EQ(run_->exit_code, 0) << run_->err; }

  static const std::string& root() { return *root_; }
  static std::vector<uint8_t> Bytes(const std::string& rel) { return ReadBytes(*root_ + rel); }
  static const MkbbsRun& run() { return *run_; }

 private:
  // Static because gtest makes a new fixture object for each test, while the sample must outlive
  // them all. The pointers are set in SetUpTestSuite() and freed in TearDownTestSuite().
  static TempDir* scratch_;
  static std::string* root_;
  static MkbbsRun* run_;
};

TempDir* SampleBbs::scratch_ = nullptr;
std::string* SampleBbs::root_ = nullptr;
MkbbsRun* SampleBbs::run_ = nullptr;

TEST_F(SampleBbs, PrintsTheEnvironmentThatPointsTheProgramsAtIt) {
  std::string drive = root();
  // The tool was given the directory with its trailing slash but must print it without one.
  drive.pop_back();
  EXPECT_NE(run().out.find("export JOLTO_DRIVE_C=" + Quote(drive) + "\n"), std::string::npos)
      << run().out;
  EXPECT_NE(run().out.find("export RA='C:\\RA'\n"), std::string::npos) << run().out;
  // Only the environment and comments go to standard output, so eval can take it whole.
  std::string rest = run().out;
  for (size_t at = 0; at < rest.size();) {
    const size_t end = rest.find('\n', at);
    const std::string line = rest.substr(at, end - at);
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_TRUE(line.rfind("export ", 0) == 0 || line.rfind("#", 0) == 0) << line;
    at = end + 1;
  }
  // Standard error tells the progress and nothing else: the DOS paths of the default protocol
  // programs lie on a drive this host does not map, which is no concern of the sample's user.
  const std::string& err = run().err;
  for (size_t at = 0; at < err.size();) {
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    EXPECT_TRUE(line.rfind("Creating the sample BBS in ", 0) == 0 ||
                line.rfind("Writing ", 0) == 0 || line.rfind("  ", 0) == 0)
        << line;
    at = end + 1;
  }
}

TEST_F(SampleBbs, WritesEveryFileWhereTheProgramsLookAndAtItsRecordSize) {
  // A file with 0 in both columns only has to exist and hold something. Messages.Ra at 15 * 128
  // bytes means 15 areas.
  const struct {
    const char* path;
    size_t size;      // exact, or 0
    size_t multiple;  // of this record size
  } files[] = {
      {"RA/Config.Ra", 3186, 0},
      {"RA/Messages.Ra", 15 * 128, 128},
      {"RA/Files.Ra", 2 * 126, 126},
      {"RA/ExitInfo.Bbs", 3493, 0},
      {"RA/Config.Jol", 6107, 0},
      {"RA/MSGBASE/Users.Jol", 2 * 82, 0},
      {"RA/MSGBASE/Users.Bbs", 0, 158},
      {"RA/MSGBASE/LastRead.Bbs", 0, 400},
      {"RA/MSGBASE/MsgInfo.Bbs", 406, 0},
      {"RA/MSGBASE/MsgIdx.Bbs", kSampleMessages * 3, 0},
      {"RA/MSGBASE/MsgHdr.Bbs", kSampleMessages * kHdr, 0},
      {"RA/MSGBASE/MsgToIdx.Bbs", kSampleMessages * 36, 0},
      {"RA/MSGBASE/MsgTxt.Bbs", 0, 256},
      {"RA/DorInfo1.Def", 0, 0},
      {"RA/RA.LOG", 0, 0},
      {"RA/TXT/JOL-MENU.ANS", 0, 0},
      {"RA/TXT/JOL-MENU.ASC", 0, 0},
      {"RA/TXT/JOLTO.HLP", 0, 0},
  };
  for (const auto& f : files) {
    // Stops the test here, since fs::file_size throws on a missing file.
    ASSERT_TRUE(fs::is_regular_file(root() + f.path)) << f.path;
    const size_t size = fs::file_size(root() + f.path);
    if (f.size != 0) {
      EXPECT_EQ(size, f.size) << f.path;
    }
    if (f.multiple != 0) {
      EXPECT_EQ(size % f.multiple, 0u) << f.path;
    }
    EXPECT_GT(size, 0u) << f.path;
  }
  // A user's record number is the same in both files, so they must have equally many records.
  EXPECT_EQ(fs::file_size(root() + "RA/MSGBASE/LastRead.Bbs") / 400,
            fs::file_size(root() + "RA/MSGBASE/Users.Bbs") / 158);
}

TEST_F(SampleBbs, MessageBaseIsConsistent) {
  const auto info = Bytes("RA/MSGBASE/MsgInfo.Bbs");
  const auto idx = Bytes("RA/MSGBASE/MsgIdx.Bbs");
  const auto hdr = Bytes("RA/MSGBASE/MsgHdr.Bbs");
  const auto txt = Bytes("RA/MSGBASE/MsgTxt.Bbs");
  const auto toidx = Bytes("RA/MSGBASE/MsgToIdx.Bbs");
  const size_t count = idx.size() / 3;
  // The loop below takes its count from the index and uses it to address the other two files, so
  // differing counts must end the test first.
  ASSERT_EQ(hdr.size() / kHdr, count);
  ASSERT_EQ(toidx.size() / 36, count);
  EXPECT_EQ(U16(info, 0), 1) << "LowMsg";
  EXPECT_EQ(U16(info, 2), count) << "HighMsg";
  EXPECT_EQ(U16(info, 4), count) << "TotalActive";

  // Messages counted from the headers, to be compared with the per-area counters in MsgInfo.Bbs.
  std::map<int, uint16_t> per_area;
  uint32_t next_block = 0;
  for (size_t r = 0; r < count; ++r) {
    const size_t h = r * kHdr;
    const uint16_t number = U16(hdr, h);
    // Message numbers start at 1 and have no gaps, so zero-based record r holds message r + 1.
    ASSERT_EQ(number, r + 1) << r;
    EXPECT_EQ(U16(idx, r * 3), number) << r;
    EXPECT_EQ(idx[r * 3 + 2], hdr[h + 26]) << "index and header agree on the area, " << r;
    ++per_area[hdr[h + 26]];
    // Strictly less, so a message can't name itself; zero passes as well.
    EXPECT_LT(U16(hdr, h + 2), number) << "ReplyTo names an earlier message, " << r;

    // Texts lie one after the other; every record but a message's last holds 255 characters.
    const uint32_t start = U16(hdr, h + 8);
    const uint32_t blocks = U16(hdr, h + 10);
    // Each text must start where the previous one ended. Together with the size check after the
    // loop this leaves no gap, overlap or unused tail in the text file.
    ASSERT_EQ(start, next_block) << r;
    ASSERT_GE(blocks, 1u) << r;
    // Keeps the reads of txt below within the file.
    ASSERT_LE((start + blocks) * 256u, txt.size()) << r;
    // A text record is a length byte and up to 255 characters. A text of 600 characters takes
    // three records with lengths 255, 255 and 90; this loop checks the first two, and the line
    // after it the last.
    for (uint32_t b = 0; b + 1 < blocks; ++b) EXPECT_EQ(txt[(start + b) * 256u], 255) << r;
    EXPECT_GE(txt[(start + blocks - 1) * 256u], 1) << r;
    next_block = start + blocks;

    const std::string to = PString(hdr, h + 42, 35);
    // Once bit 0x10 is set, the to-index must carry a fixed text in place of the addressee, while
    // the header keeps the name.
    const bool received = (hdr[h + 24] & 0x10) != 0;
    EXPECT_EQ(PString(toidx, r * 36, 35), received ? "* Received *" : to) << r;
    EXPECT_EQ(PString(hdr, h + 33, 8).size(), 8u);
    EXPECT_EQ(PString(hdr, h + 33, 8)[2], '-');
    EXPECT_EQ(PString(hdr, h + 27, 5)[2], ':');
  }
  EXPECT_EQ(next_block * 256u, txt.size());
  for (int area = 1; area <= 200; ++area) {
    // The counters follow three two-byte numbers: area 1 is at byte 6 and area 200 at 404, the
    // last two bytes of the 406-byte file.
    EXPECT_EQ(U16(info, 6 + 2 * static_cast<size_t>(area - 1)), per_area[area]) << area;
  }
  EXPECT_GE(per_area.size(), 10u);
}

TEST_F(SampleBbs, OutboundListsNameOnlyUnsentMailOfTheirKind) {
  const auto hdr = Bytes("RA/MSGBASE/MsgHdr.Bbs");
  const auto areas = Bytes("RA/Messages.Ra");
  const struct {
    const char* list;
    uint8_t area_type;
    // All bits of this mask must be set, so for netmail both 0x02 and 0x04.
    uint8_t attr;
  } lists[] = {{"RA/MSGBASE/ECHOMAIL.BBS", 2, 0x20}, {"RA/MSGBASE/NETMAIL.BBS", 1, 0x06}};
  for (const auto& l : lists) {
    const auto words = Bytes(l.list);
    ASSERT_GT(words.size(), 0u) << l.list;
    std::set<uint16_t> named;
    // A list is a plain run of two-byte record numbers. They count from 0 and address MsgHdr.Bbs
    // directly, unlike message numbers, which count from 1.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
      const uint16_t r = U16(words, i);
      named.insert(r);
      // Must hold before the header is read at that record.
      ASSERT_LT(r * kHdr, hdr.size());
      const uint8_t area = hdr[r * kHdr + 26];
      // Areas count from 1, and the type is byte 41 of the area's record: for area 3 that is 2 *
      // 128 + 41 = 297.
      EXPECT_EQ(areas[(area - 1) * 128u + 41], l.area_type) << l.list << " " << r;
      EXPECT_EQ(hdr[r * kHdr + 24] & l.attr, l.attr) << l.list << " " << r;
      EXPECT_NE(hdr[r * kHdr + 24] & 0x40, 0) << "written here, " << r;
    }
    // Mail that is not listed is not marked as waiting to go out.
    if (l.area_type == 2) {
      // The reverse direction: the loop above shows that listed mail is marked, this one that
      // marked mail is listed.
      for (size_t r = 0; r < hdr.size() / kHdr; ++r) {
        if ((hdr[r * kHdr + 24] & 0x20) != 0) {
          EXPECT_TRUE(named.count(static_cast<uint16_t>(r))) << r;
        }
      }
    }
  }
}

TEST_F(SampleBbs, PathsInsideTheFilesAreDosPathsOnDriveC) {
  const auto config = Bytes("RA/Config.Ra");
  // Offsets given to PString are those of the length byte; the text starts one byte later.
  EXPECT_EQ(PString(config, 812, 60), "C:\\RA\\TXT\\");
  EXPECT_EQ(PString(config, 995, 60), "C:\\RA\\MSGBASE\\");
  EXPECT_EQ(PString(config, 1410, 60), "C:\\RA\\RA.LOG");
  // Follows the stored path to a real file, as a program would. The closing backslash matters
  // because the file name is appended as is.
  EXPECT_TRUE(fs::is_regular_file(OnDriveC(root(), PString(config, 812, 60)) + "JOL-OPEN.ANS"));
  EXPECT_TRUE(fs::is_regular_file(OnDriveC(root(), PString(config, 995, 60)) + "MsgInfo.Bbs"));
  EXPECT_TRUE(fs::is_regular_file(OnDriveC(root(), PString(config, 1410, 60))));
  EXPECT_NE(U16(config, 1178), 0) << "zone of the main address";
  EXPECT_NE(config[1538], 0) << "sharing allowed";

  const auto files = Bytes("RA/Files.Ra");
  for (size_t a = 0; a < files.size() / 126; ++a) {
    const std::string dir = OnDriveC(root(), PString(files, a * 126 + 32, 40));
    EXPECT_TRUE(fs::is_regular_file(dir + "Files.Bbs")) << dir;
    // Files.Bbs itself is one of the entries, so at least two others must lie beside it.
    EXPECT_GE(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 3) << dir;
  }
  const auto door = Bytes("RA/Config.Jol");
  EXPECT_EQ(PString(door, 6064, 40), "C:\\RA\\TEMP\\");
  // The mask covers a two-bit field, of which 0x20 must be set and 0x10 clear.
  EXPECT_EQ(door[6106] & 0x30, 0x20) << "UTF-8 Callers: Ask";
  EXPECT_NE(door[6106] & 0x04, 0) << "replies are linked";
  EXPECT_TRUE(fs::is_directory(OnDriveC(root(), "C:\\RA\\TEMP\\")));
}

// Out of the box: the protocol front end built beside the tool, with lrzsz installed.
TEST_F(SampleBbs, TheDefaultProtocolSlotsRunTheFrontEndBesideTheTools) {
  const auto door = Bytes("RA/Config.Jol");
  const std::string front_end = std::string(JOLTO_BIN_DIR) + "/dsz";
  // The command field holds 50 characters. When the build directory makes the path longer than
  // that, the first four slots are expected to be switched off and to keep the DOS path, so the
  // test holds wherever it is built.
  const bool fits = front_end.size() <= 50;
  for (size_t n = 1; n <= 10; ++n) {
    // Ten slots of 166 bytes each; slot 4 starts at 4404 + 3 * 166 = 4902. Slots 5 to 10 must be
    // off in either case.
    const size_t slot = 4404 + 166 * (n - 1);
    const bool dsz_slot = n <= 4;
    EXPECT_EQ(door[slot + 22], dsz_slot && fits ? 1 : 0) << "slot " << n;
    if (dsz_slot) {
      EXPECT_EQ(PString(door, slot + 23, 50), fits ? front_end : "C:\\UTIL\\DSZ.COM");
    }
  }
  EXPECT_EQ(PString(door, 4404 + 1, 20), "Zmodem - Fast");
  EXPECT_EQ(PString(door, 4404 + 74, 45), "port %1 ha on sz %4");
}

TEST_F(SampleBbs, DemoCallerIsTheSameUserInEveryFileAndHasNewMail) {
  const auto exit_info = Bytes("RA/ExitInfo.Bbs");
  const auto users = Bytes("RA/MSGBASE/Users.Bbs");
  // The caller's record number, taken from ExitInfo.Bbs instead of being assumed. It addresses
  // Users.Bbs here and LastRead.Bbs below, but not Users.Jol, where he is the first record.
  const size_t me = U16(exit_info, 445);
  ASSERT_LT(me * 158, users.size());
  EXPECT_EQ(PString(users, me * 158, 35), "John Smith");
  EXPECT_EQ(PString(exit_info, 241, 35), "John Smith");
  EXPECT_NE(users[me * 158 + 119] & 0x08, 0) << "uses ANSI";
  // The sample must hold users with and without the ANSI flag.
  bool someone_without_ansi = false;
  for (size_t u = 0; u < users.size() / 158; ++u) {
    if ((users[u * 158 + 119] & 0x08) == 0) someone_without_ansi = true;
  }
  EXPECT_TRUE(someone_without_ansi);

  const std::string drop = ReadText(root() + "RA/DorInfo1.Def");
  std::vector<std::string> lines;
  for (size_t at = 0; at < drop.size();) {
    const size_t cr = drop.find("\r\n", at);
    lines.push_back(drop.substr(at, cr - at));
    at = cr + 2;
  }
  // Guards the fixed line indexes that follow, up to lines[11].
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[3], "COM0") << "a local caller";
  EXPECT_GT(std::atoi(lines[11].c_str()), 0) << "minutes left";

  const auto door_user = Bytes("RA/MSGBASE/Users.Jol");
  EXPECT_EQ(PString(door_user, 0, 35), "John Smith");
  EXPECT_EQ(door_user[78], 'Z') << "packer";
  EXPECT_NE(door_user[77], ' ') << "protocol";
  EXPECT_EQ(door_user[81], 1) << "QWK";
  // The second door user takes Blue Wave packets.
  EXPECT_EQ(PString(door_user, 82, 35), "Mary Jones");
  // Records are 82 bytes long, so this is byte 81 of the second one.
  EXPECT_EQ(door_user[82 + 81], 3);
  EXPECT_EQ(door_user[82 + 78], 'Z');

  // In some area he has chosen lies mail above his last-read pointer.
  const auto last_read = Bytes("RA/MSGBASE/LastRead.Bbs");
  const auto idx = Bytes("RA/MSGBASE/MsgIdx.Bbs");
  size_t new_mail = 0;
  for (size_t r = 0; r < idx.size() / 3; ++r) {
    const size_t area = idx[r * 3 + 2];
    // Chosen areas are a bit map from byte 43 on: area 10 is bit 1 of byte 44.
    const bool active = (door_user[43 + (area - 1) / 8] >> ((area - 1) % 8)) & 1;
    // A user's last-read record is 400 bytes, two for each of 200 areas; area 10 is at byte 18 of
    // it. Only message numbers above the pointer count as new.
    if (active && U16(idx, r * 3) > U16(last_read, me * 400 + (area - 1) * 2)) ++new_mail;
  }
  EXPECT_GT(new_mail, 20u);
  // Some mail must remain that is already read or lies in areas he has not chosen.
  EXPECT_LT(new_mail, idx.size() / 3);
}

TEST(MkbbsTest, SameSeedGivesTheSameBytesAnotherSeedOtherMail) {
  TempDir scratch;
  for (const char* dir : {"a", "b", "c"}) {
    // Directories a and b share seed 7 and c gets 8. As a and b differ in path, their equality
    // also shows that the target directory does not find its way into the files.
    const std::string seed = dir[0] == 'c' ? "8" : "7";
    ASSERT_EQ(RunMkbbs(scratch, {scratch.File(dir), "--seed", seed, "--messages", "400"}).exit_code,
              0);
  }
  const auto a = Tree(scratch.File("a"));
  const auto b = Tree(scratch.File("b"));
  // Keeps the comparison from succeeding on two nearly empty trees.
  ASSERT_GT(a.size(), 30u);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [path, bytes] : a) {
    // With equal sizes, finding each path of one tree in the other proves that the sets of files
    // are the same.
    ASSERT_TRUE(b.count(path)) << path;
    EXPECT_TRUE(bytes == b.at(path)) << path;
  }
  EXPECT_FALSE(a.at("RA/MSGBASE/MsgTxt.Bbs") ==
               Tree(scratch.File("c")).at("RA/MSGBASE/MsgTxt.Bbs"));
}

TEST(MkbbsTest, ARemoteCallerIsOnCom1AndOnlyTheDropFilesDiffer) {
  TempDir scratch;
  // Neither run names a seed, so the comparison also requires the default mail to be the same from
  // run to run.
  ASSERT_EQ(RunMkbbs(scratch, {scratch.File("local"), "--messages", "100"}).exit_code, 0);
  ASSERT_EQ(RunMkbbs(scratch, {scratch.File("remote"), "--messages", "100", "--remote"}).exit_code,
            0);
  const auto local = Tree(scratch.File("local"));
  const auto remote = Tree(scratch.File("remote"));
  ASSERT_EQ(local.size(), remote.size());
  for (const auto& [path, bytes] : local) {
    // These two are the drop files, which are checked on their own below.
    if (path == "RA/DorInfo1.Def" || path == "RA/ExitInfo.Bbs") continue;
    EXPECT_TRUE(bytes == remote.at(path)) << path;
  }
  const std::string drop = ReadText(scratch.File("remote/RA/DorInfo1.Def"));
  EXPECT_NE(drop.find("\r\nCOM1\r\n19200 BAUD,N,8,1\r\n"), std::string::npos) << drop;
  const auto exit_info = remote.at("RA/ExitInfo.Bbs");
  EXPECT_EQ(U16(exit_info, 0), 19200) << "the speed the status line shows";
  std::vector<uint8_t> as_local = exit_info;
  // With the two speed bytes cleared, the rest must equal the local file, which therefore has a
  // speed of 0.
  as_local[0] = as_local[1] = 0;
  EXPECT_TRUE(as_local == local.at("RA/ExitInfo.Bbs"));
}

TEST(MkbbsTest, LeavesANonEmptyDirectoryAloneUnlessForced) {
  TempDir scratch;
  const std::string dir = scratch.File("bbs/");
  fs::create_directory(dir);
  testing::WriteText(dir + "keep.txt", "mine");

  const MkbbsRun refused = RunMkbbs(scratch, {dir, "--messages", "100"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // The refusal must come before anything is created.
  EXPECT_FALSE(fs::exists(dir + "RA"));
  EXPECT_EQ(refused.out, "") << "nothing for eval to pick up";

  ASSERT_EQ(RunMkbbs(scratch, {dir, "--messages", "100", "--force"}).exit_code, 0);
  // This tree includes keep.txt, so the comparison after the second run covers the user's own file
  // too. A file that was appended to instead of replaced would differ in its bytes.
  const auto first = Tree(dir);
  // Writing over a sample replaces its files: the user file and the outbound lists do not grow.
  ASSERT_EQ(RunMkbbs(scratch, {dir, "--messages", "100", "--force"}).exit_code, 0);
  const auto second = Tree(dir);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [path, bytes] : first) EXPECT_TRUE(bytes == second.at(path)) << path;
  EXPECT_EQ(ReadText(dir + "keep.txt"), "mine");
}

TEST(MkbbsTest, BadArgumentsPointAtTheHelp) {
  TempDir scratch;
  // One call has no directory at all, the other a message count that the tool must reject. Both
  // end with 2, whereas a directory it can't use ends with 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {scratch.File("x"), "--messages", "40000"}}) {
    const MkbbsRun run = RunMkbbs(scratch, args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("Try 'jolto-mkbbs --help'"), std::string::npos) << run.err;
  }
  // Arguments are checked before the directory is made.
  EXPECT_FALSE(fs::exists(scratch.File("x")));

  // A plain file where the directory should be is named as such and left as it was.
  testing::WriteText(scratch.File("plain"), "mine");
  // --force is given to show that it overrides only the refusal of a non-empty directory, not this
  // one.
  const MkbbsRun run = RunMkbbs(scratch, {scratch.File("plain"), "--force"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(scratch.File("plain") + " is not a directory"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadText(scratch.File("plain")), "mine");
}

}  // namespace
}  // namespace jolto
