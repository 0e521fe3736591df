/*
 * Checks the byte layouts of the Config.Ra and Messages.Ra records, the access rule, the search
 * for the BBS's directories and the loading of the area table. The layout tests build record
 * images by hand at literal offsets, decode them, and encode the result over a second image to see
 * which bytes change. The start-up tests lay out real files in a temporary directory and run the
 * loaders against a test host, whose environment can be told to refuse or fail a file operation.
 * Fatal errors are compared by their text, so a changed message breaks a test here.
 */
#include "common/bbs_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::TempDir;
using testing::TestHost;
using testing::WriteBytes;

// Stores a length byte at the offset and the characters after it. The rest of the field is left
// alone, so a shorter text over a longer one leaves old characters behind its end, which a reader
// that follows the length does not see. The caller must keep the text within 255 characters and
// inside the image.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  b[at] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) b[at + 1 + i] = static_cast<uint8_t>(text[i]);
}

// Low byte first: 0x0102 is stored as 02 01.
void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The filler is 0xEE rather than zero so that bytes no field covers can be told from the zeros
// that encoding leaves behind a short text.
std::vector<uint8_t> ConfigRaImage() {
  std::vector<uint8_t> b(3186, 0xEE);
  PutText(b, 812, "C:\\RA\\TXT");
  PutText(b, 995, "C:\\RA\\MSGBASE");
  // Ten addresses of four words, eight bytes apart. The last starts at 1178 + 72 = 1250 and ends
  // at 1257, directly before the name at 1258. Zone, node and point differ from entry to entry, so
  // a wrong stride would show in entry 9.
  for (uint16_t i = 0; i < 10; ++i) {
    PutWord(b, 1178 + 8u * i, static_cast<uint16_t>(2 + i));
    PutWord(b, 1180 + 8u * i, 280);
    PutWord(b, 1182 + 8u * i, static_cast<uint16_t>(100 + i));
    PutWord(b, 1184 + 8u * i, i);
  }
  PutText(b, 1258, "The Board");
  PutText(b, 1297, "Somewhere out there");
  PutText(b, 1374, "Sam Sysop");
  PutText(b, 1410, "C:\\RA\\RA.LOG");
  // The two bytes differ, so reading them in the wrong order would give 0x0201.
  PutWord(b, 1479, 0x0102);
  b[1538] = 1;
  b[1547] = 3;
  PutText(b, 2503, "Springfield, USA");
  b[2629] = 1;
  PutText(b, 2630, "C:\\RA\\LISTS");
  return b;
}

// Each field has a value of its own, so an offset that strays into a neighbour fails the
// comparison.
TEST(RaConfigTest, FieldsSitAtTheirOffsets) {
  std::vector<uint8_t> b = ConfigRaImage();
  RaConfig c = DecodeRaConfig(b.data());
  EXPECT_EQ(c.DisplayFileDir, "C:\\RA\\TXT");
  EXPECT_EQ(c.MessageBaseDir, "C:\\RA\\MSGBASE");
  EXPECT_EQ(c.NodeAddresses[0].Zone, 2);
  EXPECT_EQ(c.NodeAddresses[9].Zone, 11);
  EXPECT_EQ(c.NodeAddresses[9].Net, 280);
  EXPECT_EQ(c.NodeAddresses[9].Node, 109);
  EXPECT_EQ(c.NodeAddresses[9].Point, 9);
  EXPECT_EQ(c.BbsName, "The Board");
  EXPECT_EQ(c.DefaultOriginLine, "Somewhere out there");
  EXPECT_EQ(c.SysopName, "Sam Sysop");
  EXPECT_EQ(c.LogFilePath, "C:\\RA\\RA.LOG");
  EXPECT_EQ(c.InactivitySeconds, 0x0102);
  EXPECT_EQ(c.SharingAllowed, 1);
  EXPECT_EQ(c.LogStyle, 3);
  EXPECT_EQ(c.BbsLocation, "Springfield, USA");
  EXPECT_EQ(c.ClearWithBreak, 1);
  EXPECT_EQ(c.FileListDir, "C:\\RA\\LISTS");

  // Written over an image of other bytes, the fields land where they were read from and the
  // uninterpreted bytes stay.
  std::vector<uint8_t> out(3186, 0xEE);
  EncodeRaConfig(c, out.data());
  // The two images may differ only where the source still has filler behind a text and the written
  // record has a zero. Any other difference means a field was written to the wrong place.
  for (size_t i = 0; i < out.size(); ++i) {
    // The fixed-width texts are zero after their characters in a written record.
    if (b[i] != out[i]) {
      EXPECT_EQ(out[i], 0) << "byte " << i;
    }
  }
  // The directory text at 812 has room for 60 characters and so ends at 872; byte 900 lies well
  // past it and before the next field at 995.
  EXPECT_EQ(out[900], 0xEE);  // inside no field
  EXPECT_EQ(out[3185], 0xEE);
}

// Reading and writing follow different limits for the open-width texts: a read goes as far as the
// length byte says, while a write stops before the next field.
TEST(RaConfigTest, OpenWidthTextsTrustTheirLengthAndAreWrittenWithinTheirRoom) {
  std::vector<uint8_t> b(3186, 'x');
  // Fifty characters from 1259 reach 1308, past the start of the origin line at 1297.
  b[1258] = 50;  // runs into the bytes after the name, as the BBS would read it
  b[2503] = 255;
  b[812] = 200;  // a fixed-width text is never read past its field
  RaConfig c = DecodeRaConfig(b.data());
  EXPECT_EQ(c.BbsName.size(), 50u);
  EXPECT_EQ(c.BbsLocation.size(), 255u);
  EXPECT_EQ(c.DisplayFileDir.size(), 60u);

  // Both texts are longer than their room. The name has 1297 - 1258 - 1 = 38 characters before the
  // origin line, and the location has 2629 - 2503 - 1 = 125 before the ClearWithBreak byte.
  c.BbsName = std::string(80, 'N');
  c.DefaultOriginLine = "Origin";
  c.BbsLocation = std::string(200, 'L');
  std::vector<uint8_t> out(3186, 0);
  EncodeRaConfig(c, out.data());
  RaConfig back = DecodeRaConfig(out.data());
  EXPECT_EQ(back.BbsName, std::string(38, 'N'));
  EXPECT_EQ(back.DefaultOriginLine, "Origin");
  EXPECT_EQ(back.BbsLocation, std::string(125, 'L'));
  // This byte directly follows the location's room, so one character too many would overwrite it.
  EXPECT_EQ(back.ClearWithBreak, c.ClearWithBreak);
}

// Each flag set that is filled has a bit in its first or last byte, which pins both ends of the
// four-byte fields. Bytes 44 and 47 belong to no field and carry marks of their own.
std::vector<uint8_t> AreaImage() {
  std::vector<uint8_t> b(128, 0);
  PutText(b, 0, "Local Chat");
  b[41] = 2;
  b[42] = 1;
  // 0x09 is 0x01 and 0x08 together, the two bits that AddOriginLine and AnyFromName test.
  b[43] = 0x09;
  b[44] = 0xA1;
  b[47] = 0xA4;
  PutWord(b, 48, 10);
  b[50] = 0x01;
  b[53] = 0x80;
  PutWord(b, 54, 20);
  b[56] = 0x02;
  // 300 does not fit one byte, so the level must be read as a word.
  PutWord(b, 60, 300);
  b[65] = 0x40;
  PutText(b, 66, "Chat origin");
  b[127] = 7;
  return b;
}

TEST(RaMessageAreaTest, FieldsSitAtTheirOffsetsAndRoundTrip) {
  std::vector<uint8_t> b = AreaImage();
  RaMessageArea a = DecodeRaMessageArea(b.data());
  EXPECT_EQ(a.AreaName, "Local Chat");
  EXPECT_EQ(a.AreaType, kEchomailArea);
  EXPECT_EQ(a.MessageKinds, kPrivateOnly);
  EXPECT_TRUE(a.AddOriginLine());
  EXPECT_TRUE(a.AnyFromName());
  EXPECT_EQ(a.ReadSecurity, 10);
  EXPECT_EQ(a.ReadFlags, (FlagBytes{0x01, 0, 0, 0x80}));
  EXPECT_EQ(a.WriteSecurity, 20);
  EXPECT_EQ(a.WriteFlags, (FlagBytes{0x02, 0, 0, 0}));
  EXPECT_EQ(a.SysopSecurity, 300);
  EXPECT_EQ(a.SysopFlags, (FlagBytes{0, 0, 0, 0x40}));
  EXPECT_EQ(a.OriginLine, "Chat origin");
  EXPECT_EQ(a.AddressIndex, 7);

  // Encoding leaves the four unused bytes as they are, so their marks must be in the target
  // beforehand for the whole records to compare equal.
  std::vector<uint8_t> out(128, 0);
  out[44] = 0xA1;
  out[47] = 0xA4;
  EncodeRaMessageArea(a, out.data());
  EXPECT_EQ(out, b);
}

// Level and flags must both suffice. Flags 0x05 cover a required 0x04 but not 0x06, whose bit 0x02
// is missing, and a full set of flags does not make up for level 99 against 100.
TEST(MeetsAccessTest, LevelAndEveryRequiredFlagBit) {
  struct Case {
    uint16_t level;
    FlagBytes flags;
    uint16_t need;
    FlagBytes need_flags;
    bool meets;
  };
  const Case cases[] = {
      {100, {0x05, 0, 0, 0}, 100, {0x04, 0, 0, 0}, true},
      {100, {0x05, 0, 0, 0}, 100, {0x06, 0, 0, 0}, false},
      {99, {0xFF, 0xFF, 0xFF, 0xFF}, 100, {0, 0, 0, 0}, false},
      {100, {0xFF, 0xFF, 0xFF, 0x7F}, 0, {0, 0, 0, 0x80}, false},  // the fourth set counts too
      {0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetsAccess(c.level, c.flags, c.need, c.need_flags), c.meets)
        << c.level << " against " << c.need;
  }
}

// Gives the start directory, the RA directory and the message base a directory each, so a result
// shows which of them a file was found in. The RA variable is set without a trailing separator.
class BbsSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("start"));
    std::filesystem::create_directories(dir.File("ra"));
    std::filesystem::create_directories(dir.File("base"));
    t.env.current_dir = dir.File("start/");
    t.env.vars["RA"] = dir.File("ra");
  }

  // A Config.Ra in ra/ naming base/ as the message base, with Messages.Ra there.
  void WriteBbs(const std::string& base_field) {
    std::vector<uint8_t> config(3186, 0);
    PutText(config, 995, base_field);
    PutText(config, 1410, dir.File("ra/ra.log"));
    PutText(config, 1374, "Sam Sysop");
    // The file names are written in a letter case other than the one used for lookups, so these
    // tests also depend on case being ignored.
    WriteBytes(dir.File("ra/CONFIG.RA"), config);
    WriteBytes(dir.File("base/messages.ra"), std::vector<uint8_t>(128, 0));
  }

  TempDir dir;
  TestHost t;
};

// The RA variable is tried with and without a trailing separator and must give the same
// directories. The ".." in the message base path must be resolved, and Files.Ra, which exists
// nowhere, must leave its directory empty instead of stopping start-up.
TEST_F(BbsSetupTest, FindsTheDirectoriesAndExpandsThePaths) {
  WriteBbs(dir.File("ra/../base"));
  WriteBytes(dir.File("ra/EXITINFO.BBS"), {0});

  for (const std::string& ra : {dir.File("ra"), dir.File("ra/")}) {
    t.env.vars["RA"] = ra;
    BbsSetup s = LoadBbsSetup(t.host);
    EXPECT_EQ(s.StartDir, dir.File("start/"));
    EXPECT_EQ(s.RaDir, dir.File("ra/"));
    EXPECT_EQ(s.MessageBaseDir, dir.File("base/"));
    EXPECT_EQ(s.Config.MessageBaseDir, dir.File("base/"));
    EXPECT_EQ(s.ConfigRaDir, dir.File("ra/"));
    EXPECT_EQ(s.MessagesRaDir, dir.File("base/"));
    EXPECT_EQ(s.ExitInfoDir, dir.File("ra/"));
    EXPECT_EQ(s.FilesRaDir, "");
    EXPECT_EQ(s.Config.LogFilePath, dir.File("ra/ra.log"));
    EXPECT_EQ(s.Config.SysopName, "Sam Sysop");
    // Left empty by the sysop: still empty, not the current directory.
    EXPECT_EQ(s.Config.FileListDir, "");
  }
}

// The host maps drive letters from the process environment itself.
struct DriveVariable {
  // The variable belongs to the whole process, so the destructor removes it again; otherwise later
  // tests would see drive C mapped to a deleted directory.
  explicit DriveVariable(const std::string& path) { setenv("JOLTO_DRIVE_C", path.c_str(), 1); }
  ~DriveVariable() { unsetenv("JOLTO_DRIVE_C"); }
};

// Neither path matches the directory's letter case on disk, and the second has a small drive
// letter as well. The results must carry the names as they are on disk.
TEST_F(BbsSetupTest, DosPathsMapThroughTheDriveVariable) {
  std::filesystem::create_directories(dir.File("c/Ra/MsgBase"));
  DriveVariable drive_c(dir.File("c"));
  WriteBbs("C:\\RA\\MSGBASE");
  std::vector<uint8_t> config = testing::ReadBytes(dir.File("ra/CONFIG.RA"));
  PutText(config, 812, "c:\\ra\\msgbase");
  WriteBytes(dir.File("ra/CONFIG.RA"), config);
  // An empty file is enough, as only the place where it is found matters here.
  WriteBytes(dir.File("c/Ra/MsgBase/Messages.Ra"), {});

  BbsSetup s = LoadBbsSetup(t.host);
  EXPECT_EQ(s.MessageBaseDir, dir.File("c/Ra/MsgBase/"));
  EXPECT_EQ(s.Config.DisplayFileDir, dir.File("c/Ra/MsgBase/"));
  EXPECT_EQ(s.MessagesRaDir, dir.File("c/Ra/MsgBase/"));
}

// Config.Ra lies in both the start and the RA directory, with different sysop names, so the name
// shows which one was read. The lookups after it show that a file missing from the first two
// directories is still found in the message base.
TEST_F(BbsSetupTest, ConfigRaInTheStartDirectoryWins) {
  WriteBbs(dir.File("base"));
  std::vector<uint8_t> own(3186, 0);
  PutText(own, 995, dir.File("base"));
  PutText(own, 1374, "Start Sysop");
  WriteBytes(dir.File("start/Config.Ra"), own);

  BbsSetup s = LoadBbsSetup(t.host);
  EXPECT_EQ(s.Config.SysopName, "Start Sysop");
  EXPECT_EQ(s.ConfigRaDir, dir.File("start/"));
  EXPECT_EQ(LocateBbsFile(t.env, s, "messages.RA"), dir.File("base/"));
  EXPECT_EQ(LocateBbsFile(t.env, s, "Nothing.Ra"), "");
}

// Each case breaks one thing in an otherwise complete BBS and expects the fatal text of the step
// that meets it.
TEST_F(BbsSetupTest, StartUpFailures) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no RA", [&] { t.env.vars["RA"] = ""; }, "Missing RA Environment path"},
      {"no Config.Ra", [&] { std::filesystem::remove(dir.File("ra/CONFIG.RA")); },
       "Error resetting Config.Ra"},
      {"short Config.Ra", [&] { WriteBytes(dir.File("ra/CONFIG.RA"), std::vector<uint8_t>(10)); },
       "100: Error reading Config.Ra"},
      {"Config.Ra held", [&] { t.env.Fail(FileOp::kOpen, "Config.Ra", 5, -1); },
       "Error resetting Config.Ra"},
      {"close fails", [&] { t.env.Fail(FileOp::kClose, "Config.Ra", 6); },
       "6: Error closing Config.Ra"},
      {"no base path", [&] { WriteBbs(""); }, "Error in Msg Base Path"},
      {"no Messages.Ra", [&] { std::filesystem::remove(dir.File("base/messages.ra")); },
       "Error in Messages.Ra Path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files, variable and faults are restored before each case does its damage. Without this the
    // first case's empty RA would still be in force and hide the later errors.
    WriteBbs(dir.File("base"));
    t.env.vars["RA"] = dir.File("ra");
    t.env.ClearFaults();
    c.arrange();
    EXPECT_EQ(FatalText([&] { LoadBbsSetup(t.host); }), c.message);
  }
}

// Exists may be asked about any number, while Area throws outside 1 to 200. The checks sit on both
// sides of each end of the table.
TEST(MessageAreasTest, NumbersOutsideTheTableDoNotExist) {
  MessageAreas areas;
  areas.Area(200).AreaName = "Last";
  EXPECT_TRUE(areas.Exists(200));
  EXPECT_FALSE(areas.Exists(1));
  EXPECT_FALSE(areas.Exists(0));
  EXPECT_FALSE(areas.Exists(201));
  EXPECT_THROW(areas.Area(0), std::out_of_range);
  EXPECT_THROW(areas.Area(201), std::out_of_range);
}

class LoadMessageAreasTest : public ::testing::Test {
 protected:
  // records[k] names area k+1 "Area k+1"; extra bytes follow.
  void WriteAreas(int records, size_t extra = 0) {
    std::vector<uint8_t> b(static_cast<size_t>(records) * 128 + extra, 0);
    for (int k = 0; k < records; ++k) {
      PutText(b, static_cast<size_t>(k) * 128, "Area " + std::to_string(k + 1));
      // The address index is the last byte of a record, so checking it shows that the record was
      // taken whole: area 3 gets 2 and area 200 gets 199 % 10 = 9.
      b[static_cast<size_t>(k) * 128 + 127] = static_cast<uint8_t>(k % 10);
    }
    WriteBytes(dir.File("Messages.Ra"), b);
  }

  TempDir dir;
  TestHost t;
  // Members are initialised in the order they are declared, so dir must stay above setup, whose
  // initialiser uses its path.
  BbsSetup setup = [this] {
    BbsSetup s;
    s.MessagesRaDir = dir.path();
    return s;
  }();
};

TEST_F(LoadMessageAreasTest, ShortFileLeavesTheRestEmpty) {
  WriteAreas(3);
  MessageAreas areas = LoadMessageAreas(t.host, setup);
  EXPECT_EQ(areas.Area(1).AreaName, "Area 1");
  EXPECT_EQ(areas.Area(3).AreaName, "Area 3");
  EXPECT_EQ(areas.Area(3).AddressIndex, 2);
  for (int n = 4; n <= 200; ++n) ASSERT_FALSE(areas.Exists(n)) << n;
}

TEST_F(LoadMessageAreasTest, RecordsAfterTheTwoHundredthAreIgnored) {
  WriteAreas(201, 1);  // 25,729 bytes
  MessageAreas areas = LoadMessageAreas(t.host, setup);
  EXPECT_EQ(areas.Area(200).AreaName, "Area 200");
  EXPECT_EQ(areas.Area(200).AddressIndex, 9);
}

// The first record has a type, a level and an origin line but an empty name, and the name alone
// decides. It still takes up its place, so the second record is area 2 and not area 1.
TEST_F(LoadMessageAreasTest, AnAreaWithoutANameIsAbsent) {
  std::vector<uint8_t> b(256, 0);
  b[41] = 2;
  PutWord(b, 48, 10);
  PutText(b, 66, "Origin of nothing");
  PutText(b, 128, "Second");
  WriteBytes(dir.File("Messages.Ra"), b);
  MessageAreas areas = LoadMessageAreas(t.host, setup);
  EXPECT_FALSE(areas.Exists(1));
  EXPECT_TRUE(areas.Exists(2));
}

TEST_F(LoadMessageAreasTest, EachRefusedOpenIsNotedAndRetried) {
  WriteAreas(2);
  // With 1000 ms between tries, a hold of 10000 ms refuses the opens at 0, 1000 and so on up to
  // 9000, which makes ten notices. The eleventh open succeeds after 10000 ms of sleep.
  t.host.retry = RetryPolicy{240, 1000};
  // Another node holds it for ten seconds of the host's clock.
  t.env.SetNow(LocalTime{});
  t.env.SetAdvancingClock(true);
  t.env.Hold(FileOp::kOpen, "messages.ra", 5, 10000);
  MessageAreas areas = LoadMessageAreas(t.host, setup);
  EXPECT_EQ(areas.Area(2).AreaName, "Area 2");
  EXPECT_EQ(t.sink.notices, std::vector<std::string>(10, "Lock - Retrying Messages.Ra reset"));
  EXPECT_EQ(t.env.slept_ms(), 10000u);
}

TEST_F(LoadMessageAreasTest, Failures) {
  WriteAreas(2);
  t.env.Fail(FileOp::kOpen, "messages.ra", 5, -1);
  EXPECT_EQ(FatalText([&] { LoadMessageAreas(t.host, setup); }), "Error resetting RaMessage File");
  EXPECT_EQ(t.sink.notices.size(), 2u) << "no wait after the last of three tries";

  // The refused open must be lifted first, or the run would end there and never reach the failing
  // read.
  t.env.ClearFaults();
  t.env.Fail(FileOp::kRead, "messages.ra", 6);
  EXPECT_EQ(FatalText([&] { LoadMessageAreas(t.host, setup); }), "6: Message file read");

  // A missing file ends with the same text as one that stays refused.
  setup.MessagesRaDir = dir.File("none/");
  EXPECT_EQ(FatalText([&] { LoadMessageAreas(t.host, setup); }), "Error resetting RaMessage File");
}

}  // namespace
}  // namespace jolto
