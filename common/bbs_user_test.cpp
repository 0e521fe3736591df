/*
 * Builds byte images of the user record, the exit information and the log, runs the code over them
 * in a temporary directory, and compares the whole result byte for byte. The image builders lay
 * known fields over marker bytes, so a field read from the wrong offset or a byte written out of
 * place shows up as a mismatch. File tests go through a TestHost, whose environment can be told to
 * fail a chosen operation on a chosen file and whose sink keeps the notices. Fatal errors are
 * caught as text and compared with the exact message. The last test uses real processes writing to
 * one log at the same time.
 */
#include "common/bbs_user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/forked_writers.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::ReadBytes;
using testing::ReadText;
using testing::SetupIn;
using testing::TempDir;
using testing::TestHost;
using testing::WriteBytes;
using testing::WriteText;

// Writes the length byte and the characters but clears nothing after them, so the markers behind a
// short text stay. "Jane Doe" at offset 0 sets byte 0 to 8 and bytes 1 to 8, and byte 9 keeps its
// marker 0x89. The round-trip test relies on this to see that encoding preserves old tail bytes.
void PutText(uint8_t* b, const std::string& text) {
  b[0] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) b[1 + i] = static_cast<uint8_t>(text[i]);
}

// Low byte first, as in the files: 2400 is 0x0960 and is stored as 0x60, 0x09.
void PutWord(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v & 0xFF);
  b[1] = static_cast<uint8_t>(v >> 8);
}

// Every byte a marker of its own offset, the known fields laid over that.
std::vector<uint8_t> UserImage(const std::string& name) {
  std::vector<uint8_t> b(158);
  // Setting the high bit makes every marker nonzero, so a byte cleared by mistake is noticed.
  // Offset 121 holds 0xF9. Offsets 128 apart share a marker: 5 and 133 both hold 0x85.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i | 0x80);
  PutText(&b[0], name);
  PutText(&b[36], "Springfield");
  PutText(&b[78], "555-0100");
  PutText(&b[91], "555-0199");
  PutText(&b[104], "21:05");
  PutText(&b[110], "12-07-91");
  // 0x0C has both bits 0x04 and 0x08 set, the ones PausesScreens and UsesAnsi test.
  b[119] = 0x0C;
  // Just the first and last of the four access flag bytes are set; the two between keep their
  // markers 0xF9 and 0xFA, which the decoding test expects to see.
  b[120] = 0x11;
  b[123] = 0x44;
  // Thirteen words with the values 1000 to 1012 fill bytes 124 to 149. Different values make two
  // swapped fields visible.
  for (size_t i = 0; i < 13; ++i) PutWord(&b[124 + 2 * i], static_cast<uint16_t>(1000 + i));
  b[152] = 5;
  return b;
}

// Decodes, encodes unchanged, then encodes with two fields changed. The middle step must give back
// the input exactly, including bytes that belong to no field.
TEST(RaUserTest, FieldsSitAtTheirOffsetsAndOtherBytesRideAlong) {
  std::vector<uint8_t> b = UserImage("Jane Doe");
  RaUser u = DecodeRaUser(b.data());
  EXPECT_EQ(u.RaUserName, "Jane Doe");
  EXPECT_EQ(u.City, "Springfield");
  EXPECT_EQ(u.DataPhone, "555-0100");
  EXPECT_EQ(u.HomePhone, "555-0199");
  EXPECT_EQ(u.LastTime, "21:05");
  EXPECT_EQ(u.LastDate, "12-07-91");
  EXPECT_TRUE(u.PausesScreens());
  EXPECT_TRUE(u.UsesAnsi());
  EXPECT_EQ(u.AccessFlags, (FlagBytes{0x11, 0xF9, 0xFA, 0x44}));
  // The array follows the order of the words in the record, so index i stands for offset 124 + 2 *
  // i: NetmailPending is index 1 at 126 and MsgsPosted is index 2 at 128.
  const uint16_t words[] = {u.NetmailCredit, u.NetmailPending, u.MsgsPosted, u.HighMsgRead,
                            u.SecurityLevel, u.TimesCalled,    u.Uploads,    u.Downloads,
                            u.UploadKb,      u.DownloadKb,     u.TodayKb,    u.MinutesToday,
                            u.ScreenLength};
  for (uint16_t i = 0; i < 13; ++i) EXPECT_EQ(words[i], 1000 + i) << "word at " << 124 + 2 * i;
  EXPECT_EQ(u.Group, 5);

  auto same = EncodeRaUser(u);
  EXPECT_EQ(std::vector<uint8_t>(same.begin(), same.end()), b);

  // The door's own changes touch their bytes only.
  u.MsgsPosted = 0x0201;
  // The two new values use four different bytes, so swapped fields and swapped byte order would
  // both fail the comparison.
  u.NetmailPending = 0x0403;
  auto changed = EncodeRaUser(u);
  std::vector<uint8_t> expected = b;
  PutWord(&expected[126], 0x0403);
  PutWord(&expected[128], 0x0201);
  EXPECT_EQ(std::vector<uint8_t>(changed.begin(), changed.end()), expected);
}

// size must be at least 453, because the last field written is the word at 451 and 452. A test
// that needs a shorter file builds a longer image and cuts it.
std::vector<uint8_t> ExitInfoImage(size_t size) {
  std::vector<uint8_t> b(size);
  // Multiplying by 7, an odd number, and keeping the low byte gives 256 different markers before
  // they repeat.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  PutWord(&b[0], 2400);
  std::vector<uint8_t> user = UserImage("Jane Doe");
  // The caller's user record is embedded whole at 241 to 398, so a field at offset n of that
  // record lies at 241 + n here.
  std::copy(user.begin(), user.end(), b.begin() + 241);
  // The two mail flags start at 0, so that a test can tell whether WriteExitInfo raised them to 1.
  b[418] = 0;
  b[419] = 0;
  PutText(&b[426], "12-07-91");
  PutWord(&b[435], 90);
  // These four bytes, low byte first, are the LoginSeconds value 0x00302010.
  b[437] = 0x10;
  b[438] = 0x20;
  b[439] = 0x30;
  b[440] = 0x00;
  PutWord(&b[445], 37);
  PutWord(&b[451], 2048);
  return b;
}

TEST(RaExitInfoTest, FieldsSitAtTheirOffsets) {
  std::vector<uint8_t> b = ExitInfoImage(3493);
  RaExitInfo e = DecodeRaExitInfo(b.data(), b.size());
  EXPECT_EQ(e.size, 3493u);
  EXPECT_EQ(e.ExitSpeed, 2400);
  EXPECT_EQ(e.ExitUser.RaUserName, "Jane Doe");
  EXPECT_EQ(e.ExitUser.Group, 5);
  EXPECT_EQ(e.LoginDate, "12-07-91");
  EXPECT_EQ(e.TimeLimitMinutes, 90);
  EXPECT_EQ(e.LoginSeconds, 0x302010u);
  EXPECT_EQ(e.UserRecordNumber, 37);
  EXPECT_EQ(e.DownloadLimitKb, 2048);

  auto same = EncodeRaExitInfo(e);
  EXPECT_EQ(std::vector<uint8_t>(same.begin(), same.end()), b);
}

class ExitInfoFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestHost t;
};

// The file on disk is named in capitals, so this also shows that the lookup disregards letter
// case. The encoded image is 3493 bytes long, but the comparison is with a file of 1000, so
// writing more than was read would fail.
TEST_F(ExitInfoFileTest, WrittenBackAsLongAsItWasReadWithTheMailFlags) {
  std::vector<uint8_t> b = ExitInfoImage(1000);
  WriteBytes(dir.File("EXITINFO.BBS"), b);
  RaExitInfo info;
  std::unique_ptr<File> file = ReadExitInfo(t.host, dir.path(), &info);
  EXPECT_EQ(info.size, 1000u);
  EXPECT_EQ(info.UserRecordNumber, 37);
  info.ExitUser.MsgsPosted = 7;

  WriteExitInfo(*file, info, true, true);
  std::vector<uint8_t> expected = b;
  expected[418] = 1;
  expected[419] = 1;
  // MsgsPosted is at 128 in the user record, which makes it byte 369 of this file.
  PutWord(&expected[241 + 128], 7);
  EXPECT_EQ(ReadBytes(dir.File("EXITINFO.BBS")), expected);
}

// Of 5000 bytes, 3493 are read and rewritten; the 1507 behind them must survive, which also means
// the file may not be truncated.
TEST_F(ExitInfoFileTest, OnlyTheFirstBytesOfALongFileAreRewritten) {
  std::vector<uint8_t> b = ExitInfoImage(5000);
  WriteBytes(dir.File("ExitInfo.Bbs"), b);
  RaExitInfo info;
  std::unique_ptr<File> file = ReadExitInfo(t.host, dir.path(), &info);
  EXPECT_EQ(info.size, 3493u);
  // Without mail posted, the flags keep what the BBS left in them.
  WriteExitInfo(*file, info, false, true);
  std::vector<uint8_t> expected = b;
  expected[419] = 1;
  EXPECT_EQ(ReadBytes(dir.File("ExitInfo.Bbs")), expected);
}

// Posting's two figures go into the open file in place, and nothing else of it changes; a file
// too short to hold them is left alone.
TEST_F(ExitInfoFileTest, PostingsFiguresAreWrittenInPlace) {
  // The second size, 369, ends exactly between the two figures: NetmailPending at 367 and 368 is
  // there, MsgsPosted at 369 is not. Even then neither may be written.
  for (size_t size : {size_t{1000}, size_t{241 + 128}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> b = ExitInfoImage(1000);
    b.resize(size);
    WriteBytes(dir.File("ExitInfo.Bbs"), b);
    RaExitInfo info;
    std::unique_ptr<File> file = ReadExitInfo(t.host, dir.path(), &info);
    WriteExitInfoCounts(*file, info, 0x0304, 0x0506);
    std::vector<uint8_t> expected = b;
    if (size == 1000) {
      PutWord(&expected[241 + 126], 0x0304);
      PutWord(&expected[241 + 128], 0x0506);
    }
    EXPECT_EQ(ReadBytes(dir.File("ExitInfo.Bbs")), expected);
    // WriteExitInfo would normally close the file; it is not called here, so the test closes it
    // before the next round rewrites the file.
    ASSERT_TRUE(file->Close().ok());
  }
}

TEST_F(ExitInfoFileTest, Failures) {
  RaExitInfo info;
  EXPECT_EQ(FatalText([&] { ReadExitInfo(t.host, dir.path(), &info); }),
            "Error resetting ExitInfo.Bbs");

  WriteBytes(dir.File("ExitInfo.Bbs"), ExitInfoImage(600));
  // A fault set without a count strikes once, which is why the reads in the loop below succeed
  // again. The expected text starts with the error number given here.
  t.env.Fail(FileOp::kRead, "exitinfo.bbs", 5);
  EXPECT_EQ(FatalText([&] { ReadExitInfo(t.host, dir.path(), &info); }),
            "5: Error reading ExitInfo.Bbs");

  const std::pair<FileOp, std::string> steps[] = {
      {FileOp::kSeek, "6: Error seeking SOF ExitInfo.Bbs"},
      {FileOp::kWrite, "6: Error writing ExitInfo.Bbs"},
      {FileOp::kClose, "6: Error closing ExitInfo.Bbs"},
  };
  for (const auto& [op, message] : steps) {
    std::unique_ptr<File> file = ReadExitInfo(t.host, dir.path(), &info);
    // The fault is set after ReadExitInfo, so that it hits the seek, write or close of
    // WriteExitInfo and not the opening steps.
    t.env.Fail(op, "exitinfo.bbs", 6);
    EXPECT_EQ(FatalText([&] { WriteExitInfo(*file, info, false, false); }), message);
  }
}

class UsersBbsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.File("msgbase"));
    std::filesystem::create_directories(dir.File("ra"));
  }

  // count records named "User k", with the given names at their record numbers.
  static std::vector<uint8_t> Users(size_t count, const std::map<size_t, std::string>& names) {
    std::vector<uint8_t> b;
    for (size_t k = 0; k < count; ++k) {
      auto it = names.find(k);
      std::vector<uint8_t> u =
          UserImage(it != names.end() ? it->second : "User " + std::to_string(k));
      b.insert(b.end(), u.begin(), u.end());
    }
    return b;
  }

  TempDir dir;
  TestHost t;
  // Must stay declared after dir: members are initialized in order of declaration, and this one
  // uses dir's path.
  BbsSetup setup = SetupIn(dir.path());
};

// The wanted records lie well apart, at 21, 37 and 44. The longest name fills its 35-character
// field completely, up to the City field at 36; a longer search name matches it because just its
// first 35 characters count. "Jane" must not match "Jane Doe", since the whole name has to be
// equal.
TEST_F(UsersBbsTest, FindsANameAcrossChunksWithoutRegardToCase) {
  const std::string long_name = "Bartholomew Fitzgerald Montgomery-X";  // 35 characters
  WriteBytes(dir.File("msgbase/USERS.BBS"),
             Users(45, {{21, "John Smith"}, {37, "Jane Doe"}, {44, long_name}}));
  EXPECT_EQ(FindBbsUser(t.host, setup, "JANE DOE"), 37);
  EXPECT_EQ(FindBbsUser(t.host, setup, "john smith"), 21);
  EXPECT_EQ(FindBbsUser(t.host, setup, long_name + " the Third"), 44);
  EXPECT_EQ(FindBbsUser(t.host, setup, "User 0"), 0);
  EXPECT_EQ(FatalText([&] { FindBbsUser(t.host, setup, "Jane"); }), "Unable to find user record");
}

// Finding, reading and writing each settle the path anew, so all three must fall back to the same
// directory. MsgsPosted of record 3 is at 3 * 158 + 128 = 602.
TEST_F(UsersBbsTest, AUserFileOnlyInTheRaDirectoryIsUsedThroughout) {
  WriteBytes(dir.File("ra/Users.Bbs"), Users(5, {{3, "Jane Doe"}}));
  int32_t record = FindBbsUser(t.host, setup, "jane doe");
  ASSERT_EQ(record, 3);
  RaUser u = ReadBbsUser(t.host, setup, record);
  EXPECT_EQ(u.RaUserName, "Jane Doe");
  u.MsgsPosted = 0x0102;
  WriteBbsUser(t.host, setup, record, u);

  std::vector<uint8_t> expected = Users(5, {{3, "Jane Doe"}});
  PutWord(&expected[3 * 158 + 128], 0x0102);
  EXPECT_EQ(ReadBytes(dir.File("ra/Users.Bbs")), expected);
}

// The four bytes 600 to 603 change and everything else stays, the neighbouring records included.
TEST_F(UsersBbsTest, PostingsFiguresAreWrittenInPlace) {
  WriteBytes(dir.File("msgbase/Users.Bbs"), Users(5, {{3, "Jane Doe"}}));
  WriteBbsUserCounts(t.host, setup, 3, 0x0304, 0x0506);
  std::vector<uint8_t> expected = Users(5, {{3, "Jane Doe"}});
  PutWord(&expected[3 * 158 + 126], 0x0304);
  PutWord(&expected[3 * 158 + 128], 0x0506);
  EXPECT_EQ(ReadBytes(dir.File("msgbase/Users.Bbs")), expected);
}

TEST_F(UsersBbsTest, TheMessageBaseCopyComesFirst) {
  WriteBytes(dir.File("ra/Users.Bbs"), Users(2, {{1, "In Ra"}}));
  WriteBytes(dir.File("msgbase/Users.Bbs"), Users(2, {{1, "In Base"}}));
  EXPECT_EQ(ReadBbsUser(t.host, setup, 1).RaUserName, "In Base");
  EXPECT_EQ(UsersBbsPath(t.env, setup), dir.File("msgbase/Users.Bbs"));
}

TEST_F(UsersBbsTest, Failures) {
  RaUser u;
  EXPECT_EQ(FatalText([&] { FindBbsUser(t.host, setup, "x"); }), "Unable to find Users.Bbs File");
  EXPECT_EQ(FatalText([&] { ReadBbsUser(t.host, setup, 0); }), "Unable to find Users.Bbs File");
  EXPECT_EQ(FatalText([&] { WriteBbsUser(t.host, setup, 0, u); }), "Unable to find Users.Bbs File");

  WriteBytes(dir.File("msgbase/Users.Bbs"), Users(2, {}));
  // The file holds records 0 and 1, so record 2 starts right at its end and the read gets nothing.
  EXPECT_EQ(FatalText([&] { ReadBbsUser(t.host, setup, 2); }), "100: Error reading Users.Bbs");
  // With -1 the fault lasts until ClearFaults, so it meets both calls. They report a failed open
  // with different texts.
  t.env.Fail(FileOp::kOpen, "users.bbs", 5, -1);
  EXPECT_EQ(FatalText([&] { FindBbsUser(t.host, setup, "x"); }), "Error resetting Users.Bbs");
  EXPECT_EQ(FatalText([&] { ReadBbsUser(t.host, setup, 0); }), "Unable to reset Users.Bbs");
  t.env.ClearFaults();
  t.env.Fail(FileOp::kWrite, "users.bbs", 101);
  EXPECT_EQ(FatalText([&] { WriteBbsUser(t.host, setup, 0, u); }), "101: Error writing Users.Bbs");
  t.env.Fail(FileOp::kClose, "users.bbs", 6);
  EXPECT_EQ(FatalText([&] { ReadBbsUser(t.host, setup, 0); }), "6: Error closing Users.Bbs");
}

class LogLineTest : public ::testing::Test {
 protected:
  // Fixes the clock, so that stamps can be compared literally. The log file is named but not
  // created; a test that wants a line written must create it first.
  void SetUp() override {
    LocalTime now;
    now.year = 1991;
    now.month = 12;
    now.day = 7;
    now.hour = 21;
    now.minute = 5;
    now.second = 9;
    t.env.SetNow(now);
    config.LogFilePath = dir.File("RA.LOG");
  }

  TempDir dir;
  TestHost t;
  RaConfig config;
};

// The file is reset in each round, so every style is seen alone. Styles 2 and 4 add no stamp, and
// style 3 leaves out the seconds.
TEST_F(LogLineTest, EachStyleItsPrefixAppended) {
  const std::pair<uint8_t, std::string> styles[] = {
      {0, "> 07-Dec 21:05:09 RAJO Packet sent\r\n"},
      {1, "> 21:05:09  Packet sent\r\n"},
      {2, "Packet sent\r\n"},
      {3, "07-Dec-91 21:05  Packet sent\r\n"},
      {4, "Packet sent\r\n"},
  };
  for (const auto& [style, line] : styles) {
    WriteText(config.LogFilePath, "earlier\r\n");
    config.LogStyle = style;
    WriteLogLine(t.host, config, "Packet sent", false);
    EXPECT_EQ(ReadText(config.LogFilePath), "earlier\r\n" + line) << "style " << int{style};
  }
  EXPECT_TRUE(t.sink.notices.empty());
}

// A line is limited to 255 bytes with its line end: the prefix takes 12 and the line end 2, so 241
// of the 300 characters remain.
TEST_F(LogLineTest, AnOverlongLineKeepsItsLineEnd) {
  WriteText(config.LogFilePath, "");
  config.LogStyle = 1;
  WriteLogLine(t.host, config, std::string(300, 'm'), false);
  std::string line = ReadText(config.LogFilePath);
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.substr(0, 12), "> 21:05:09  ");
  EXPECT_EQ(line.substr(253), "\r\n");
}

TEST_F(LogLineTest, AnUnreachableLogIsNotCreatedAndEachLineIsNotedOnce) {
  config.LogStyle = 2;
  WriteLogLine(t.host, config, "QWK Message posted in area #3", false);
  EXPECT_FALSE(std::filesystem::exists(config.LogFilePath));
  EXPECT_EQ(t.sink.notices, std::vector<std::string>{"Unable to update log file"});

  t.sink.notices.clear();
  // The log is still missing here; command line mode alone silences the notice.
  WriteLogLine(t.host, config, "From the command line", true);
  EXPECT_TRUE(t.sink.notices.empty());
}

TEST_F(LogLineTest, ARefusedLogIsTriedOnceAndTheRunGoesOn) {
  // A log the door may not write (5 on this host) would not let go however long it waited.
  WriteText(config.LogFilePath, "the BBS's own lines\r\n");
  config.LogStyle = 2;
  t.env.Fail(FileOp::kOpen, "ra.log", 5, -1);
  WriteLogLine(t.host, config, "abc", false);
  // One open and no sleep prove that the refusal was not retried, even though the fault would have
  // lasted.
  EXPECT_EQ(t.env.Calls(FileOp::kOpen, "ra.log"), 1);
  EXPECT_EQ(t.env.slept_ms(), 0u);
  EXPECT_EQ(t.sink.notices, std::vector<std::string>{"Unable to update log file"});
  EXPECT_EQ(ReadText(config.LogFilePath), "the BBS's own lines\r\n");
}

TEST_F(LogLineTest, AFailedWriteIsNotedOnceAndTheNextLineIsWritten) {
  WriteText(config.LogFilePath, "the BBS's own lines\r\n");
  config.LogStyle = 2;
  t.env.Fail(FileOp::kWrite, "ra.log", 101);
  WriteLogLine(t.host, config, "lost", false);
  // The fault is used up by the first line. The second must follow the old text directly, with
  // nothing left of the lost one.
  WriteLogLine(t.host, config, "kept", false);
  EXPECT_EQ(t.sink.notices, std::vector<std::string>{"Unable to update log file"});
  EXPECT_EQ(ReadText(config.LogFilePath), "the BBS's own lines\r\nkept\r\n");
}

// Eight lines log at once, beside the BBS's own lines already there: every line arrives once,
// whole, and none of another writer's is lost or broken into.
TEST_F(LogLineTest, EightWritersAtOnceKeepEveryLineWhole) {
  constexpr int kWriters = 8;
  constexpr int kLines = 400;
  WriteText(config.LogFilePath, "the BBS's own lines\r\n");
  config.LogStyle = 0;
  auto message = [](int w, int i) {
    return "writer " + std::to_string(w) + " line " + std::to_string(i) + " " +
           std::string(static_cast<size_t>(10 + (w * 31 + i) % 90), static_cast<char>('a' + w));
  };
  ASSERT_NO_FATAL_FAILURE(testing::RunForkedWriters(kWriters, [&](int w) {
    auto env = NewPosixEnv();
    testing::RecordingSink sink;
    Host host{*env, sink, RetryPolicy{1, 0}};
    for (int i = 0; i < kLines; ++i) WriteLogLine(host, config, message(w, i), false);
    // A notice means a line was not written, so the process reports it through its result.
    return sink.notices.empty() ? 0 : 1;
  }));

  std::string log = ReadText(config.LogFilePath);
  const std::string first = "the BBS's own lines\r\n";
  ASSERT_EQ(log.substr(0, first.size()), first);
  std::map<std::string, int> seen;
  for (size_t at = first.size(); at < log.size();) {
    size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
    std::string line = log.substr(at, end - at);
    ASSERT_EQ(line.substr(0, 2), "> ") << line;
    // The stamp in front varies with the time, so lines are counted by the message that follows
    // the six characters " RAJO ".
    ++seen[line.substr(line.find(" RAJO ") + 6)];
    at = end + 2;
  }
  // Must come before the loop below, because looking up a missing message with [] would insert it.
  // The size shows that there are 3200 different messages, and the loop that none came twice.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(seen[message(w, i)], 1) << message(w, i);
  }
}

}  // namespace
}  // namespace jolto
