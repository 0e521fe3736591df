/*
 * Checks the record codec in memory, then reads and writes records through real files on a host
 * that can inject faults. The fixture makes empty msgbase and ra directories, and a test decides
 * which copy is found by where it puts LastRead.Bbs. Files carry a byte pattern, so comparing the
 * whole file after a write shows any byte changed outside the record.
 */
#include "common/last_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::ReadBytes;
using testing::SetupIn;
using testing::TempDir;
using testing::TestHost;
using testing::WriteBytes;

// Records of distinct bytes: byte i of the file is i * 13.
std::vector<uint8_t> LastReadFile(size_t records) {
  std::vector<uint8_t> b(records * 400);
  // The cast keeps the low 8 bits, so byte 20 is 260 - 256 = 4. The pattern repeats every 256
  // bytes, which does not divide 400, so neighbouring records differ.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13);
  return b;
}

TEST(LastReadRecordTest, WordNMinusOneIsAreaN) {
  std::vector<uint8_t> b(400, 0);
  b[0] = 0x34;
  b[1] = 0x12;
  b[398] = 0xCD;
  b[399] = 0xAB;
  LastReadRecord r = DecodeLastRead(b.data());
  EXPECT_EQ(r[0], 0x1234);
  EXPECT_EQ(r[199], 0xABCD);
  auto out = EncodeLastRead(r);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), b);
}

class LastReadTest : public ::testing::Test {
 protected:
  // SetupIn only forms the path names; the directories themselves are made here.
  void SetUp() override {
    std::filesystem::create_directories(dir.File("msgbase"));
    std::filesystem::create_directories(dir.File("ra"));
  }
  TempDir dir;
  TestHost t;
  // Built from dir, so dir must stay declared above it: members are initialised in the order of
  // declaration.
  BbsSetup setup = SetupIn(dir.path());
};

TEST_F(LastReadTest, OnlyTheCallersRecordIsReadAndWritten) {
  std::vector<uint8_t> file = LastReadFile(5);
  // The upper-case name also checks that the search for LastRead.Bbs ignores case.
  WriteBytes(dir.File("msgbase/LASTREAD.BBS"), file);
  LastReadRecord r = ReadLastRead(t.host, setup, 3);
  EXPECT_EQ(r, DecodeLastRead(file.data() + 1200));

  r[0] = 0x0201;
  r[199] = 0xFFFF;
  WriteLastRead(t.host, setup, 3, r);
  std::vector<uint8_t> expected = file;
  // Record 3 starts at 1200, and 0x0201 is stored low byte first. Word 199 lies 398 bytes further
  // on, at 1598.
  expected[1200] = 0x01;
  expected[1201] = 0x02;
  expected[1598] = 0xFF;
  expected[1599] = 0xFF;
  EXPECT_EQ(ReadBytes(dir.File("msgbase/LASTREAD.BBS")), expected);
}

TEST_F(LastReadTest, TheRaDirectoryCopyServesWhenTheBaseHasNone) {
  WriteBytes(dir.File("ra/LastRead.Bbs"), LastReadFile(2));
  LastReadRecord r = ReadLastRead(t.host, setup, 1);
  r[5] = 9;
  WriteLastRead(t.host, setup, 1, r);
  EXPECT_EQ(ReadLastRead(t.host, setup, 1)[5], 9);
  EXPECT_FALSE(std::filesystem::exists(dir.File("msgbase/LastRead.Bbs")));

  WriteBytes(dir.File("msgbase/LastRead.Bbs"), LastReadFile(2));
  // In the fresh pattern, word 5 of record 1 is bytes 410 and 411, 0xD2 and 0xDF, so a 9 could
  // only come from the ra copy.
  EXPECT_NE(ReadLastRead(t.host, setup, 1)[5], 9) << "the message base copy comes first";
}

TEST_F(LastReadTest, Failures) {
  LastReadRecord r{};
  EXPECT_EQ(FatalText([&] { ReadLastRead(t.host, setup, 0); }), "Unable to find LastRead.Bbs");
  EXPECT_EQ(FatalText([&] { WriteLastRead(t.host, setup, 0, r); }), "Unable to find LastRead.Bbs");

  WriteBytes(dir.File("msgbase/LastRead.Bbs"), LastReadFile(3));
  // Three records are numbered 0 to 2, so record 3 begins at the end of the file: the seek passes
  // and the read fails.
  EXPECT_EQ(FatalText([&] { ReadLastRead(t.host, setup, 3); }), "100: Error reading LastRead.Bbs");

  struct Case {
    FileOp op;
    bool write;
    std::string message;
  };
  // Open failures show no code in front because OpenAtRecord reports them through FatalError, not
  // CheckIo.
  const Case cases[] = {
      {FileOp::kOpen, false, "Error resetting LastRead.Bbs"},
      {FileOp::kOpen, true, "Error resetting LastRead.Bbs"},
      {FileOp::kSeek, false, "6: Error seeking in LastRead.Bbs"},
      {FileOp::kSeek, true, "6: Error seeking in LastRead.Bbs"},
      {FileOp::kWrite, true, "6: Error writing LastRead.Bbs"},
      {FileOp::kClose, false, "6: Error closing LastRead.Bbs"},
      {FileOp::kClose, true, "6: Error closing LastRead.Bbs"},
  };
  for (const Case& c : cases) {
    // The first matching rule wins, so one left from the case before could fire ahead of this one.
    t.env.ClearFaults();
    t.env.Fail(c.op, "lastread.bbs", 6);
    EXPECT_EQ(FatalText([&] {
                if (c.write) {
                  WriteLastRead(t.host, setup, 1, r);
                } else {
                  ReadLastRead(t.host, setup, 1);
                }
              }),
              c.message);
  }
}

}  // namespace
}  // namespace jolto
