// Config.Jol: layout pinned by byte-built images, defaults as the editor writes them, loads and
// saves with their failure texts, and the protocol and packer choice checks.
#include "common/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/record_bytes.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ConfigAreaAt;
using testing::ConfigSlotAt;
using testing::FatalText;
using testing::PutLong;
using testing::PutText;
using testing::PutWord;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

using Bytes = std::vector<uint8_t>;

// The same 6107 bytes go both ways: Decode is checked field by field against them, then Encode
// must rebuild them exactly. A field moved in only one of the two shows in one half, a field moved
// in both shows in the first.
TEST(ConfigRecordLayout, EveryFieldAtItsOffset) {
  Bytes b(6107, 0);
  // A text takes a length byte and then its full width, so the next field starts at offset + 1 +
  // width: BbsId at 0 with 8 characters puts BbsPhone at 9, and its 40 put LockedBaud at 50.
  PutText(b, 0, 8, "MYBBS");
  PutText(b, 9, 40, "1-800-555-0100");
  PutWord(b, 50, 19200);
  b[52] = 0;
  b[53] = 1;
  PutWord(b, 54, 7);
  PutWord(b, 56, 1500);
  PutWord(b, 58, 300);
  b[60] = 0;
  b[61] = 1;
  b[62] = 2;
  // Each of these seven words has two different bytes and differs from its neighbours, so a read
  // one byte off, of the wrong field or with the bytes swapped gives another number.
  PutWord(b, 63, 0x0201);
  PutWord(b, 65, 0x0302);
  PutWord(b, 67, 0x0403);
  PutWord(b, 69, 0x0504);
  PutWord(b, 71, 0x0605);
  PutWord(b, 73, 0x0706);
  PutWord(b, 75, 0x0807);
  PutText(b, 77, 8, "HELLO");
  PutText(b, 86, 8, "NEWSX");
  PutText(b, 95, 8, "BYE");
  PutText(b, 104, 8, "BULL1");
  // Ten bulletin names of 9 bytes each start at 104, so the tenth is at 104 + 9 * 9 = 185 and the
  // packer flags follow at 194, one byte for each slot.
  PutText(b, 185, 8, "BULL10");
  b[195] = 1;  // ZIP
  b[203] = 1;  // packer slot 10
  b[ConfigAreaAt(1)] = 0;
  // Network n is bit n - 1 of this long: 5 is bits 0 and 2, so the area belongs to networks 1 and
  // 3 but not to 2.
  PutLong(b, ConfigAreaAt(1) + 1, 0x00000005);
  // Bits 0 and 2 are set and bit 1 is clear: AllowHiBit and TagToOrigin read true and KeepTearLine
  // false. Area 200 below has only bit 1, the other way round for KeepTearLine.
  b[ConfigAreaAt(1) + 5] = 0x05;
  b[ConfigAreaAt(1) + 6] = 1;
  PutText(b, ConfigAreaAt(1) + 7, 12, "LOCAL");
  b[ConfigAreaAt(1) + 20] = 0;
  // An area takes 21 bytes: availability, four of networks, flags, AllowAnsi, 13 of short name and
  // StripTagLines. With area 1 at 204, area 200 is at 204 + 199 * 21 = 4383, and a wrong size for
  // one area would add up 199 times here.
  b[4383] = 1;  // area 200
  // The highest network checked: bit 25, which is network 26.
  PutLong(b, 4384, 0x02000000);
  b[4388] = 0x02;
  PutText(b, 4390, 12, "LAST");
  b[4403] = 1;
  // The areas end at 204 + 200 * 21 = 4404, where the first protocol slot starts. A slot is 166
  // bytes: letter, name (21), active flag, path (51), send and receive commands (46 each).
  b[4404] = 'Q';  // slot 1
  PutText(b, 4405, 20, "Quick");
  b[4426] = 1;
  PutText(b, 4427, 50, "C:\\BIN\\Q.EXE");
  PutText(b, 4478, 45, "send %4");
  PutText(b, 4524, 45, "recv %4");
  b[ConfigSlotAt(10)] = 'P';
  PutText(b, ConfigSlotAt(10) + 1, 20, "Last slot");
  // A text that fills its field to the last character: slot 10 starts at 4404 + 9 * 166 = 5898,
  // its RecvCommand at 5898 + 120 = 6018, and the 45th character lies at 6063, directly before
  // TempPath.
  const std::string recv45(45, 'r');
  PutText(b, 6018, 45, recv45);
  PutText(b, 6064, 40, "D:\\TEMP\\");
  b[6105] = 1;
  // The low four bits are single flags, while bits 4 and 5 together hold the UTF-8 choice: 2Fh has
  // 2 there, which is Ask.
  b[6106] = 0x2F;  // Redate, QWKE, Link Replies, HEADERS.DAT, UTF-8 Callers Ask

  ConfigRecord c;
  c.Decode(b.data());
  EXPECT_EQ(c.BbsId, "MYBBS");
  EXPECT_EQ(c.BbsPhone, "1-800-555-0100");
  EXPECT_EQ(c.LockedBaud, 19200);
  EXPECT_FALSE(c.DirectScreenWrites);
  EXPECT_TRUE(c.ForceUserName);
  EXPECT_EQ(c.DefaultArea, 7);
  EXPECT_EQ(c.MaxMsgs, 1500);
  EXPECT_EQ(c.MaxMsgsPerConf, 300);
  EXPECT_EQ(c.NewFilesMode, ChoiceMode::kYes);
  EXPECT_EQ(c.ScreensMode, ChoiceMode::kNo);
  EXPECT_EQ(c.BulletinsMode, ChoiceMode::kAsk);
  EXPECT_EQ(c.MinCrashSecurity, 0x0201);
  EXPECT_EQ(c.MinImmediateSecurity, 0x0302);
  EXPECT_EQ(c.MyNetCost, 0x0403);
  EXPECT_EQ(c.NormalCost, 0x0504);
  EXPECT_EQ(c.InterZoneCost, 0x0605);
  EXPECT_EQ(c.CrashCost, 0x0706);
  EXPECT_EQ(c.ImmediateCost, 0x0807);
  EXPECT_EQ(c.WelcomeScreen, "HELLO");
  EXPECT_EQ(c.NewsScreen, "NEWSX");
  EXPECT_EQ(c.GoodbyeScreen, "BYE");
  EXPECT_EQ(c.Bulletins[0], "BULL1");
  EXPECT_EQ(c.Bulletins[9], "BULL10");
  EXPECT_EQ(c.PackerActive, (std::array<bool, 10>{false, true, false, false, false, false, false,
                                                  false, false, true}));
  const AreaConfig& first = c.Area(1);
  EXPECT_EQ(first.Availability, ChoiceMode::kYes);
  EXPECT_TRUE(first.Networks.Contains(1));
  EXPECT_FALSE(first.Networks.Contains(2));
  EXPECT_TRUE(first.Networks.Contains(3));
  EXPECT_TRUE(first.AllowHiBit());
  EXPECT_FALSE(first.KeepTearLine());
  EXPECT_TRUE(first.TagToOrigin());
  EXPECT_TRUE(first.AllowAnsi);
  EXPECT_EQ(first.ShortName, "LOCAL");
  EXPECT_FALSE(first.StripTagLines);
  const AreaConfig& last = c.Area(200);
  EXPECT_EQ(last.Availability, ChoiceMode::kNo);
  EXPECT_TRUE(last.Networks.Contains(26));
  EXPECT_TRUE(last.KeepTearLine());
  EXPECT_EQ(last.ShortName, "LAST");
  EXPECT_TRUE(last.StripTagLines);
  const ProtocolEntry& slot1 = c.Protocols[0];
  EXPECT_EQ(slot1.ChoiceChar, 'Q');
  EXPECT_EQ(slot1.Name, "Quick");
  EXPECT_TRUE(slot1.Active);
  EXPECT_EQ(slot1.ProgramPath, "C:\\BIN\\Q.EXE");
  EXPECT_EQ(slot1.SendCommand, "send %4");
  EXPECT_EQ(slot1.RecvCommand, "recv %4");
  EXPECT_EQ(c.Protocols[9].ChoiceChar, 'P');
  EXPECT_EQ(c.Protocols[9].Name, "Last slot");
  EXPECT_FALSE(c.Protocols[9].Active);
  EXPECT_EQ(c.Protocols[9].RecvCommand, recv45);
  EXPECT_EQ(c.TempPath, "D:\\TEMP\\");
  EXPECT_TRUE(c.AltFileLocking);
  EXPECT_TRUE(c.RedateMsgs());
  EXPECT_TRUE(c.QwkePackets());
  EXPECT_EQ(c.Utf8CallersMode(), Utf8Callers::kAsk);
  EXPECT_TRUE(c.LinkReplies());
  EXPECT_TRUE(c.HeadersDat());

  // Filled with EEh rather than zeros, so a byte that Encode fails to write, such as the unused
  // tail of a short text, differs from the image instead of matching it by luck.
  Bytes again(6107, 0xEE);
  c.Encode(again.data());
  EXPECT_EQ(again, b);
}

// Decode takes the bytes as they come and limits a length byte to the width of its field; telling
// that the value is wrong is the work of ConfigValuesOutOfRange.
TEST(ConfigRecordLayout, LengthByteBeyondItsFieldReadsOnlyTheField) {
  // Every byte is a visible character, so a text read too far would come out longer than its field
  // instead of ending in something that looks like padding.
  Bytes b(6107, 'x');
  b[0] = 200;                       // BbsId, 8 characters
  b[ConfigAreaAt(200) + 7] = 255;   // ShortName of area 200, 12 characters
  b[ConfigSlotAt(10) + 120] = 255;  // RecvCommand of slot 10, 45 characters
  // Without the limit this text would run to byte 6064 + 255 = 6319, past the end of the 6107-byte
  // buffer.
  b[6064] = 255;                    // TempPath, 40 characters
  ConfigRecord c;
  c.Decode(b.data());
  EXPECT_EQ(c.BbsId, std::string(8, 'x'));
  EXPECT_EQ(c.Area(200).ShortName, std::string(12, 'x'));
  EXPECT_EQ(c.Protocols[9].RecvCommand, std::string(45, 'x'));
  EXPECT_EQ(c.TempPath, std::string(40, 'x'));
}

TEST(ConfigRanges, EveryFieldIsCheckedAgainstWhatTheEditorCanStore) {
  const Bytes fresh = testing::DefaultConfigImage("C:\\UTIL\\DSZ.COM", "C:\\UTIL\\PCZ.EXE",
                                                  "C:\\UTIL\\MPT.EXE", {}, {});
  // The default image has to be within every range first; otherwise the cases below would show its
  // complaint beside their own.
  EXPECT_TRUE(ConfigValuesOutOfRange(fresh.data()).empty());
  // Each case spoils one field of a copy of the default image. The offsets follow the layout
  // above: 104 + 9 * 9 is the length byte of bulletin 10, 194 + 9 packer slot 10, and slot + 23
  // the length byte of the program path. 3Fh in the last byte gives the UTF-8 bits the value 3,
  // which names no choice.
  const struct {
    std::function<void(Bytes&)> damage;
    std::string said;
  } cases[] = {
      {[](Bytes& b) { PutWord(b, 56, 0); }, "Maximum Msgs: 0, not 1 to 2000"},
      {[](Bytes& b) { PutWord(b, 58, 1000); }, "Max Msgs Per Conf: 1000, not 1 to 999"},
      {[](Bytes& b) { PutWord(b, 54, 201); }, "Default Msg Area: 201, not 1 to 200"},
      {[](Bytes& b) { b[61] = 3; }, "Send Screens: 3, not 0 (Yes), 1 (No) or 2 (Ask)"},
      {[](Bytes& b) { b[6105] = 2; }, "Alt File Locking: 2, not 0 (N) or 1 (Y)"},
      {[](Bytes& b) { b[6106] = 0x3F; }, "UTF-8 Callers: 3, not 0 (No), 1 (Yes) or 2 (Ask)"},
      {[](Bytes& b) { b[0] = 9; }, "Bbs Id: 9 characters, not at most 8"},
      {[](Bytes& b) { b[104 + 9 * 9] = 200; }, "Bulletin 10: 200 characters, not at most 8"},
      {[](Bytes& b) { b[194 + 9] = 5; }, "Packer slot 10: 5, not 0 (N) or 1 (Y)"},
      {[](Bytes& b) { b[ConfigAreaAt(200)] = 9; },
       "Area 200 Available: 9, not 0 (Yes), 1 (No) or 2 (Ask)"},
      {[](Bytes& b) { b[ConfigAreaAt(7) + 7] = 13; },
       "Area 7 Short Name: 13 characters, not at most 12"},
      {[](Bytes& b) { b[ConfigSlotAt(10)] = 'a'; }, "Protocol 10 Choice Char: 'a', not A to Z"},
      {[](Bytes& b) { b[ConfigSlotAt(3)] = 7; }, "Protocol 3 Choice Char: byte 7, not A to Z"},
      {[](Bytes& b) { b[ConfigSlotAt(1) + 23] = 51; },
       "Protocol 1 Path\\Program.Ext: 51 characters, not at most 50"},
  };
  for (const auto& c : cases) {
    Bytes b = fresh;
    c.damage(b);
    // The whole list is compared, so a damaged field must bring its own line and no second one
    // about a neighbour.
    EXPECT_EQ(ConfigValuesOutOfRange(b.data()), std::vector<std::string>{c.said});
  }
  // The flag bytes' unused bits are kept for what a later version may give them: no range.
  Bytes flags = fresh;
  // EFh sets the two unused high bits but leaves 2, a valid choice, in bits 4 and 5. FFh would
  // make that choice 3 and be reported.
  flags[6106] = 0xEF;
  flags[ConfigAreaAt(3) + 5] = 0xFF;
  // All 32 networks at once are a legal set, so the mask has no range either.
  PutLong(flags, ConfigAreaAt(3) + 1, 0xFFFFFFFF);
  EXPECT_TRUE(ConfigValuesOutOfRange(flags.data()).empty());
  // Random bytes: nearly everything, said in file order.
  Bytes noise(6107);
  uint32_t x = 12345;
  // The fixed start value gives the same noise in each run, and the unsigned arithmetic wraps
  // modulo 2^32 as intended. Bits 16 to 23 are taken because the low bits of such a generator
  // repeat after short periods.
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  std::vector<std::string> said = ConfigValuesOutOfRange(noise.data());
  EXPECT_GT(said.size(), 500u);
  // The first noise byte works out as 220, far over the 8 characters of BbsId, so the field at
  // offset 0 must be the first one named.
  EXPECT_EQ(said.front().rfind("Bbs Id: ", 0), 0u) << said.front();
}

// Areas are numbered from 1 to 200, not from 0, so both neighbours of the range are tried. Area
// throws instead of reaching into memory beside the table.
TEST(ConfigRecordLayout, AreaNumbersOutsideTheTableAreRefused) {
  ConfigRecord c;
  EXPECT_THROW(c.Area(0), std::out_of_range);
  EXPECT_THROW(c.Area(201), std::out_of_range);
}

// A host whose disk is the test directory alone (so the machine's own lrzsz in /usr/bin is not
// there) and whose running program lies in its "own" directory.
class InstalledEnv : public FaultEnv {
 public:
  // root has to end in a slash: "own/" is appended to it directly, and Stat compares it as a
  // prefix, where the slash keeps out a sibling directory whose name merely starts the same.
  InstalledEnv(Env& base, std::string root) : FaultEnv(base), root_(std::move(root)) {}
  Status Stat(const std::string& path, DirEntry* entry) override {
    // The path is resolved before it is compared, so a DOS path on drive C counts as inside when
    // that drive is mapped to a directory under root. Only Stat is narrowed here; the other calls
    // go through FaultEnv as they are.
    if (ResolvePath(path).rfind(root_, 0) != 0) return Status(kDosFileNotFound);
    return FaultEnv::Stat(path, entry);
  }
  std::string ProgramDirectory() override { return root_ + "own/"; }

 private:
  std::string root_;
};

// The editor's first run, in a child process whose PATH is path_dir and whose drive C is
// drive_c (unmapped when empty): load from a directory without Config.Jol, then save. The
// notices of making the defaults are the lines of dir's "notices".
void RunEditorDefaults(const std::string& dir, const std::string& path_dir,
                       const std::string& drive_c) {
  // The environment variables are changed in the child alone, so neither the test process nor a
  // later case sees them. The parent learns the outcome from the exit status and the files left in
  // dir.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("PATH", path_dir.c_str(), 1);
    if (drive_c.empty()) {
      // Unset rather than left alone, since a JOLTO_DRIVE_C inherited from the shell would
      // otherwise map a drive the case says is missing.
      unsetenv("JOLTO_DRIVE_C");
    } else {
      setenv("JOLTO_DRIVE_C", drive_c.c_str(), 1);
    }
    try {
      auto real = NewPosixEnv();
      InstalledEnv env(*real, dir);
      testing::RecordingSink notices;
      // The load runs first, as the argument of the save, and gives the defaults because dir has
      // no Config.Jol yet. Any notices have been collected by the time the save returns.
      SaveConfigFile(env, dir, LoadConfigFile(env, dir, &notices));
      std::string text;
      for (const std::string& n : notices.notices) text += n + "\n";
      testing::WriteText(dir + "notices", text);
    } catch (...) {
      // _exit leaves without the exit handlers and stream buffers copied from the parent, so the
      // child cannot print the parent's pending output a second time or go on into the remaining
      // tests.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A failed ASSERT returns from this function only; the calling test runs on to its own checks.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// One installation and what the editor should make of it. The first members set the scene (PATH,
// files, drive), the rest are the arguments for the expected image and notice.
struct DefaultsCase {
  const char* what;
  std::string path_dir;            // PATH, under the test directory
  std::vector<std::string> files;  // programs made under the test directory
  bool map_drive_c;                // drive C is the test directory's "c"
  std::string dsz, pcz, mpt;       // "C:..." as it stands, else under the test directory
  std::array<bool, 10> active;
  std::array<bool, 10> packers;
  std::string too_long;  // under the test directory: the path of the one notice expected
};

// The name is 52 characters with its slash, so a path through it passes the limit of 50 however
// short the temporary directory's own path is.
const std::string kLongDir = "a-directory-whose-name-is-long-enough-to-pass-fifty/";
// Defined ahead of kDefaultsCases because that table copies it while it is being initialized, and
// objects in one source file are initialized in the order they stand.
const std::vector<std::string> kLrzsz = {"bin/sz", "bin/rz", "bin/sb",
                                         "bin/rb", "bin/sx", "bin/rx"};

// files is taken by value and extended, so the shared list given as more stays unchanged for the
// next row.
std::vector<std::string> With(std::vector<std::string> files,
                              const std::vector<std::string>& more) {
  files.insert(files.end(), more.begin(), more.end());
  return files;
}

// The flags count slots from 0. With a front end and all of lrzsz the first four are active;
// without sb and rb the second drops out; with the front end alone none is. MPT.EXE turns on the
// tenth. Among the packers zip is index 1 and arj index 5. An empty {} leaves all ten false.
const DefaultsCase kDefaultsCases[] = {
    {"nothing installed",
     "bin",
     {},
     false,
     "C:\\UTIL\\DSZ.COM",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {},
     {},
     ""},
    {"DSZ.EXE and lrzsz on PATH, MPT.EXE under C:\\UTIL, zip and arj installed",
     "bin",
     With({"bin/DSZ.EXE", "bin/zip", "bin/arj", "c/UTIL/MPT.EXE"}, kLrzsz),
     true,
     "bin/DSZ.EXE",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {true, true, true, true, false, false, false, false, false, true},
     {false, true, false, false, false, true, false, false, false, false},
     ""},
    {"DSZ.COM taken before DSZ.EXE",
     "bin",
     With({"bin/DSZ.COM", "bin/DSZ.EXE"}, kLrzsz),
     false,
     "bin/DSZ.COM",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {true, true, true, true, false, false, false, false, false, false},
     {},
     ""},
    {"the front end beside the program, found before PATH; lrzsz without Ymodem",
     "bin",
     {"own/dsz", "bin/dsz", "bin/sz", "bin/rz", "bin/sx", "bin/rx"},
     false,
     "own/dsz",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {true, false, true, true, false, false, false, false, false, false},
     {},
     ""},
    {"the front end without lrzsz",
     "bin",
     {"own/dsz"},
     false,
     "own/dsz",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {},
     {},
     ""},
    {"a path over 50 characters is not cut: the slot stays as though nothing was found",
     kLongDir,
     {kLongDir + "PCZ.EXE"},
     false,
     "C:\\UTIL\\DSZ.COM",
     "C:\\UTIL\\PCZ.EXE",
     "C:\\UTIL\\MPT.EXE",
     {},
     {},
     kLongDir + "PCZ.EXE"},
};

TEST(MakeDefaultConfig, EditorWritesTheDefaultsForWhatIsInstalled) {
  for (const DefaultsCase& row : kDefaultsCases) {
    SCOPED_TRACE(row.what);
    TempDir tmp;
    std::filesystem::create_directories(tmp.File(row.path_dir));
    // Drive C and the program's own directory exist in every row, even when empty, so a row
    // differs only in the files placed there.
    std::filesystem::create_directories(tmp.File("c"));
    std::filesystem::create_directories(tmp.File("own"));
    for (const std::string& f : row.files) {
      std::filesystem::create_directories(std::filesystem::path(tmp.File(f)).parent_path());
      testing::WriteText(tmp.File(f), "#!/bin/sh\n");
      // Marked executable, as installed programs are; their contents do not matter to the
      // comparison below.
      std::filesystem::permissions(tmp.File(f), std::filesystem::perms(0755));
    }
    RunEditorDefaults(tmp.path(), tmp.File(row.path_dir), row.map_drive_c ? tmp.File("c") : "");
    // Paths beginning with "C:" are expected in the file exactly as written; the others were found
    // on disk and must appear with the temporary directory in front.
    auto where = [&](const std::string& p) { return p.rfind("C:", 0) == 0 ? p : tmp.File(p); };
    Bytes written = ReadBytes(tmp.File("Config.Jol"));
    ASSERT_EQ(written.size(), 6107u);
    // The complete image is compared, so a changed default anywhere in the record shows here, not
    // only one in the protocol and packer slots.
    EXPECT_EQ(written, testing::DefaultConfigImage(where(row.dsz), where(row.pcz), where(row.mpt),
                                                   row.active, row.packers));
    // Rows without a long path expect an empty file: a program that is simply missing brings no
    // notice.
    EXPECT_EQ(testing::ReadText(tmp.File("notices")),
              row.too_long.empty() ? ""
                                   : tmp.File(row.too_long) +
                                         " is longer than the 50 characters a protocol path may "
                                         "have; its slots stay inactive\n");
  }
}

// Both loaders, the editor's and the door's, read the saved file. Records are compared by their
// encoded bytes, which covers each stored field without listing them.
TEST(ConfigFile, SavedRecordLoadsBackUnchanged) {
  TempDir tmp;
  auto env = NewPosixEnv();
  ConfigRecord c;
  c.BbsId = "JOLT";
  c.Area(17).ShortName = "SEVENTEEN";
  c.Area(17).Networks.Set(2, true);
  c.Protocols[3].ProgramPath = "/usr/bin/sz";
  c.Protocols[3].Active = true;
  c.PackerActive[1] = true;
  c.SetRedateMsgs(true);
  SaveConfigFile(*env, tmp.path(), c);

  Bytes want(ConfigRecord::kSize), got(ConfigRecord::kSize);
  c.Encode(want.data());
  LoadConfigFile(*env, tmp.path()).Encode(got.data());
  EXPECT_EQ(got, want);
  testing::RecordingSink notice;
  Host host{*env, notice, RetryPolicy{1, 0}};
  LoadDoorConfig(host, tmp.path()).Encode(got.data());
  EXPECT_EQ(got, want);
}

// Two editors saving over and over while a door keeps starting: every read finds one of the two
// records whole, and the last save leaves one of them.
TEST(ConfigFile, SavesAtOnceNeverShowHalfARecord) {
  TempDir tmp;
  ConfigRecord first, second;
  first.BbsId = "FIRST";
  second.BbsId = "SECOND";
  second.Area(200).ShortName = "LAST";
  Bytes first_image(ConfigRecord::kSize), second_image(ConfigRecord::kSize);
  first.Encode(first_image.data());
  second.Encode(second_image.data());
  // Written before the writers start, so the first read already finds a complete record.
  WriteBytes(tmp.File("Config.Jol"), first_image);

  std::vector<pid_t> writers;
  for (const ConfigRecord* record : {&first, &second}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto env = NewPosixEnv();
      try {
        for (int i = 0; i < 300; ++i) SaveConfigFile(*env, tmp.path(), *record);
      } catch (...) {
        _exit(1);
      }
      _exit(0);
    }
    writers.push_back(pid);
  }
  std::vector<int> statuses(writers.size(), -1);
  // Collects writers that have ended, without waiting for the others. waitpid with WNOHANG returns
  // 0 for a running child, and -1 then marks it as still open; a finished one is skipped from then
  // on, because a child can be waited for only once.
  auto still_writing = [&] {
    bool any = false;
    for (size_t i = 0; i < writers.size(); ++i) {
      if (statuses[i] != -1) continue;
      if (waitpid(writers[i], &statuses[i], WNOHANG) != writers[i]) {
        statuses[i] = -1;
        any = true;
      }
    }
    return any;
  };
  // still_writing stands first so that it runs on each pass and has collected every status when
  // the loop ends. The second condition keeps at least 100 reads even if the writers finish early.
  for (int reads = 0; still_writing() || reads < 100; ++reads) {
    Bytes seen = ReadBytes(tmp.File("Config.Jol"));
    ASSERT_TRUE(seen == first_image || seen == second_image) << "read " << seen.size() << " bytes";
  }
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Bytes last = ReadBytes(tmp.File("Config.Jol"));
  EXPECT_TRUE(last == first_image || last == second_image);
  // Only Config.Jol remains after 600 saves: the files the saves write first must not pile up.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The sysop's own arrangement of Config.Jol outlives a save: its mode and owner, and a link to
// a copy shared by several nodes, which the save writes through (links in a chain included).
TEST(ConfigFile, ASaveKeepsModeOwnerAndTheLinkToASharedCopy) {
  namespace fs = std::filesystem;
  TempDir tmp;
  fs::create_directories(tmp.File("node"));
  fs::create_directories(tmp.File("shared"));
  fs::create_directories(tmp.File("real"));
  const std::string real = tmp.File("real/Config.Jol");
  WriteBytes(real, Bytes(ConfigRecord::kSize, 0));
  // 0640 gives others no access, so a save that made its file with a common default such as 0644
  // would be noticed.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // Another user's file, where the test may give it one.
  const bool root = ::geteuid() == 0;
  // Only root may give a file away. For other users the owner comparison below still runs, but
  // with the test's own user.
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), 12345, 12346), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(real.c_str(), &before), 0);
  // The first link is relative, to be resolved from node and not from the working directory, and
  // the second is absolute, so the save has to follow both kinds to reach real.
  fs::create_symlink("../shared/Config.Jol", tmp.File("node/Config.Jol"));
  fs::create_symlink(real, tmp.File("shared/Config.Jol"));

  auto env = NewPosixEnv();
  ConfigRecord c;
  c.BbsId = "SHARED";
  SaveConfigFile(*env, tmp.File("node"), c);

  Bytes want(ConfigRecord::kSize);
  c.Encode(want.data());
  EXPECT_EQ(ReadBytes(real), want);
  // A save that renamed its new file onto the name it was given would put a plain file here and
  // cut this node off from the shared copy.
  ASSERT_TRUE(fs::is_symlink(tmp.File("node/Config.Jol")));
  EXPECT_EQ(fs::read_symlink(tmp.File("node/Config.Jol")), "../shared/Config.Jol");
  ASSERT_TRUE(fs::is_symlink(tmp.File("shared/Config.Jol")));
  EXPECT_EQ(fs::read_symlink(tmp.File("shared/Config.Jol")), real);
  struct stat after {};
  ASSERT_EQ(::stat(real.c_str(), &after), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // Nothing of the save's own is left anywhere.
  for (const char* dir : {"node", "shared", "real"}) {
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.File(dir)), fs::directory_iterator()), 1)
        << dir;
  }
}

// A link another user owns could be turned to any file this process may write: neither the
// save nor the editor's load (whose edits that save would lose) follows one, wherever in the
// chain it stands, and nothing is written.
TEST(ConfigFile, ALinkOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* foreign;  // the link given to another user
    // It differs from foreign when the relative target is joined to the directory of the link
    // before it: "node/" and "../shared/Config.Jol" give "node/../shared/Config.Jol", and the
    // message shows that path without shortening it.
    const char* named;    // that link as the chain reaches it
  };
  const Case cases[] = {
      {"Config.Jol itself", "node/Config.Jol", "node/Config.Jol"},
      {"a link further on", "shared/Config.Jol", "node/../shared/Config.Jol"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    TempDir tmp;
    for (const char* dir : {"node", "shared", "real"}) fs::create_directories(tmp.File(dir));
    const std::string real = tmp.File("real/Config.Jol");
    const Bytes before(ConfigRecord::kSize, 0);
    WriteBytes(real, before);
    fs::create_symlink("../shared/Config.Jol", tmp.File("node/Config.Jol"));
    fs::create_symlink(real, tmp.File("shared/Config.Jol"));
    // lchown changes the link itself; chown would follow it and change the owner of the real file
    // instead.
    ASSERT_EQ(::lchown(tmp.File(row.foreign).c_str(), 12345, 12345), 0);

    auto env = NewPosixEnv();
    const std::string said = "5: Config.Jol cannot be saved: " + tmp.File(row.named) +
                             " is a link owned by user 12345, neither this user nor root: it is "
                             "not followed";
    EXPECT_EQ(FatalText([&] { SaveConfigFile(*env, tmp.File("node"), ConfigRecord()); }), said);
    EXPECT_EQ(FatalText([&] { LoadConfigFile(*env, tmp.File("node")); }), said);
    // The file was all zeros, while a default record holds at least its protocol letters, so a
    // write that got through would show.
    EXPECT_EQ(ReadBytes(real), before);
    EXPECT_EQ(fs::read_symlink(tmp.File("node/Config.Jol")), "../shared/Config.Jol");
    EXPECT_EQ(fs::read_symlink(tmp.File("shared/Config.Jol")), real);
    for (const char* dir : {"node", "shared", "real"}) {
      EXPECT_EQ(std::distance(fs::directory_iterator(tmp.File(dir)), fs::directory_iterator()), 1)
          << dir;
    }
  }
}

TEST(ConfigFile, BytesBeyondTheRecordAreIgnored) {
  TempDir tmp;
  auto env = NewPosixEnv();
  ConfigRecord c;
  c.BbsId = "LONGER";
  // The record fills the first 6107 bytes and the other 893 stay ABh. Both loaders must accept the
  // longer file and take only its start.
  Bytes file(7000, 0xAB);
  c.Encode(file.data());
  WriteBytes(tmp.File("Config.Jol"), file);
  EXPECT_EQ(LoadConfigFile(*env, tmp.path()).BbsId, "LONGER");
  testing::RecordingSink notice;
  Host host{*env, notice, RetryPolicy{1, 0}};
  EXPECT_EQ(LoadDoorConfig(host, tmp.path()).BbsId, "LONGER");
}

// Loading only makes the defaults in memory; Config.Jol comes into being with the first save.
TEST(ConfigFile, EditorMissingFileGivesDefaultsAndWritesNothing) {
  TempDir tmp;
  auto env = NewPosixEnv();
  ConfigRecord c = LoadConfigFile(*env, tmp.path());
  EXPECT_EQ(c.BbsId, "BBSID");
  EXPECT_FALSE(std::filesystem::exists(tmp.File("Config.Jol")));
}

// One failure: the state of Config.Jol beforehand, the fault to inject, the call to make and the
// text the program must end with.
struct FailureCase {
  const char* what;
  size_t file_size;  // 0: no Config.Jol; SIZE_MAX: a directory of that name
  FileOp op;
  int code;  // 0: no injected fault
  std::function<void(Env&, const std::string&)> action;
  std::string message;
  // The file the fault is set on: a save writes a file of its own before Config.Jol.
  const char* fault_name = "Config.Jol";
};

TEST(ConfigFile, FailuresEndTheProgramWithTheirTexts) {
  testing::RecordingSink notice;
  auto editor_load = [](Env& env, const std::string& dir) { LoadConfigFile(env, dir); };
  auto editor_save = [](Env& env, const std::string& dir) {
    SaveConfigFile(env, dir, ConfigRecord());
  };
  auto door_load = [&notice](Env& env, const std::string& dir) {
    Host host{env, notice, RetryPolicy{3, 1000}};
    LoadDoorConfig(host, dir);
  };
  // Ignores the test directory and gives the door an empty one, so the Config.Jol search has
  // nothing to find.
  auto door_unfound = [&notice](Env& env, const std::string&) {
    Host host{env, notice, RetryPolicy{3, 1000}};
    LoadDoorConfig(host, "");
  };
  // Where a fault is injected and the text has a number, it is the injected code. Rows with code 0
  // fail by the state of the disk: 6106 bytes end one short of the record and give 100, a
  // directory in the file's place gives 5.
  const FailureCase cases[] = {
      {"editor: one byte short", 6106, FileOp::kRead, 0, editor_load,
       "100: Error reading Config.Jol"},
      {"editor: a directory is no file", SIZE_MAX, FileOp::kOpen, 0, editor_load,
       "5: Error resetting Config.Jol"},
      {"editor: read fails", 6107, FileOp::kRead, 6, editor_load, "6: Error reading Config.Jol"},
      {"editor: close fails", 6107, FileOp::kClose, 6, editor_load, "6: Error closing Config.Jol"},
      {"editor: create fails", 0, FileOp::kCreate, 5, editor_save, "5: Error ReWriting Config.Jol",
       ""},
      {"editor: write fails", 0, FileOp::kWrite, 101, editor_save, "101: Error Writing Config.Jol",
       ""},
      {"editor: close after write fails", 0, FileOp::kClose, 6, editor_save,
       "6: Error closing Config.Jol", ""},
      {"editor: the record does not reach the disk", 6107, FileOp::kSync, 101, editor_save,
       "101: Error Writing Config.Jol", ""},
      {"editor: nothing can take Config.Jol's place", SIZE_MAX, FileOp::kOpen, 0, editor_save,
       "5: Error ReWriting Config.Jol"},
      {"door: found nowhere", 0, FileOp::kOpen, 0, door_unfound, "Unable to find Config.Jol"},
      {"door: still refused after the retries", 6107, FileOp::kOpen, -5, door_load,
       "Unable to reset Config.Jol"},
      {"door: one byte short", 6106, FileOp::kRead, 0, door_load, "100: Error reading Config.Jol"},
      {"door: close fails", 6107, FileOp::kClose, 6, door_load, "6: Error closing Config.Jol"},
  };
  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.what);
    TempDir tmp;
    if (row.file_size == SIZE_MAX) {
      std::filesystem::create_directory(tmp.File("Config.Jol"));
    } else if (row.file_size > 0) {
      WriteBytes(tmp.File("Config.Jol"), Bytes(row.file_size, 0));
    }
    auto base = NewPosixEnv();
    FaultEnv env(*base);
    // Delays are added up instead of waited for, so the retry row costs no time and slept_ms can
    // still be checked.
    env.SetRealSleep(false);
    // A negative code: refused every time.
    if (row.code != 0) env.Fail(row.op, row.fault_name, std::abs(row.code), row.code < 0 ? -1 : 1);
    EXPECT_EQ(FatalText([&] { row.action(env, tmp.path()); }), row.message);
    // A save that failed leaves no file of its own behind, and Config.Jol as it was.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
      EXPECT_EQ(entry.path().filename(), "Config.Jol");
      ++files;
    }
    EXPECT_EQ(files, row.file_size == 0 ? 0u : 1u);
    if (row.file_size > 0 && row.file_size != SIZE_MAX) {
      // Files of this kind were all zeros at the start, so any part of a failed save that reached
      // Config.Jol would be seen, the row whose sync fails included.
      EXPECT_EQ(ReadBytes(tmp.File("Config.Jol")), Bytes(row.file_size, 0));
    }
    if (row.code < 0) {
      // Asked again through both delays, not only at their ends.
      EXPECT_GT(env.Calls(FileOp::kOpen, "Config.Jol"), 3);
      // Three tries have two delays between them: 2 * 1000 = 2000 ms.
      EXPECT_EQ(env.slept_ms(), 2000u);
    }
  }
}

// Once renamed, the new record is Config.Jol: a directory the disk has not confirmed is told,
// not reported as a save that failed.
TEST(ConfigFile, ADirectoryNotFlushedAfterTheRenameIsANotice) {
  TempDir tmp;
  WriteBytes(tmp.File("Config.Jol"), Bytes(ConfigRecord::kSize, 0));
  auto base = NewPosixEnv();
  FaultEnv env(*base);
  env.Fail(FileOp::kSyncDir, "", kDosWriteFailure);
  testing::RecordingSink notice;
  ConfigRecord c;
  c.BbsId = "SAVED";
  // An empty text means the save returned normally; the failed directory flush must not end the
  // program.
  EXPECT_EQ(FatalText([&] { SaveConfigFile(env, tmp.path(), c, &notice); }), "");
  Bytes want(ConfigRecord::kSize);
  c.Encode(want.data());
  EXPECT_EQ(ReadBytes(tmp.File("Config.Jol")), want);
  EXPECT_EQ(notice.notices,
            std::vector<std::string>{"101: Config.Jol is saved, but its directory did not reach "
                                     "the disk: a crash of the machine may yet bring back the "
                                     "old one"});
}

TEST(ConfigFile, DoorOpenRetriedWhileRefused) {
  TempDir tmp;
  WriteBytes(tmp.File("Config.Jol"), Bytes(6107, 0));
  auto base = NewPosixEnv();
  FaultEnv env(*base);
  env.SetRealSleep(false);
  // Refuses the first two opens with code 5, which leaves the last of the three tries to succeed.
  env.Fail(FileOp::kOpen, "Config.Jol", 5, 2);
  testing::RecordingSink notice;
  Host host{env, notice, RetryPolicy{3, 1000}};
  // The zero comes from the file of zeros and shows that it was really read. It also shows that
  // the door's load does not refuse a value outside the editor's range of 1 to 2000.
  EXPECT_EQ(LoadDoorConfig(host, tmp.path()).MaxMsgs, 0);
  EXPECT_EQ(env.Calls(FileOp::kOpen, "Config.Jol"), 3);
}

TEST(ChoiceChecks, ProtocolLetterMustNameAnActiveSlot) {
  ConfigRecord c;                // letters Z Y O X Z Y O X S P, all inactive
  // Z also belongs to slot 1, which is inactive, so the search must go on past the first slot with
  // the right letter. Y has two slots as well, both inactive, and stays invalid.
  c.Protocols[4].Active = true;  // Z
  c.Protocols[9].Active = true;  // P
  // Stored in lower case to show that case is ignored on the slot's side too, not only for the
  // caller's letter.
  c.Protocols[9].ChoiceChar = 'p';
  struct {
    char c;
    bool valid;
  } const cases[] = {{'Z', true},  {'z', true},  {'P', true},  {'p', true},
                     {'Y', false}, {'S', false}, {' ', false}, {'Q', false}};
  for (const auto& row : cases) {
    EXPECT_EQ(ProtocolChoiceValid(c, row.c), row.valid) << row.c;
  }
}

TEST(ChoiceChecks, PackerLetterMustNameAnActivePackerTheDoorCanPack) {
  ConfigRecord all;
  // With every slot active, a refusal can only come from the letter: D is refused although its
  // packer is active, and X and the blank name no packer.
  all.PackerActive.fill(true);
  ConfigRecord none;
  ConfigRecord zip_only;
  // Index 1 is ZIP, so Z is accepted and L refused: being a known letter is not enough, the packer
  // itself must be active.
  zip_only.PackerActive[1] = true;
  struct {
    const ConfigRecord& config;
    char c;
    bool valid;
  } const cases[] = {
      {all, 'L', true},       {all, 'z', true},  {all, 'A', true},   {all, 'o', true},
      {all, 'J', true},       {all, 'h', true},  {all, 'D', false},  {all, 'd', false},
      {all, ' ', false},      {all, 'X', false}, {none, 'Z', false}, {zip_only, 'Z', true},
      {zip_only, 'L', false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(PackerChoiceValid(row.config, row.c), row.valid) << row.c;
  }
}

}  // namespace
}  // namespace jolto
