// Users.Jol: layout pinned by a byte-built record, new users, the door's search and write-back,
// the editor's reads and writes, short records, and the failure texts.
#include "common/user_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/forked_writers.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::ReadBytes;
using testing::RecordingSink;
using testing::TempDir;
using testing::WriteBytes;

using Bytes = std::vector<uint8_t>;

// A record holding only a name (and LastUsed), written by hand.
Bytes NameRecord(const std::string& name, uint32_t last_used = 0) {
  // The bytes are set by hand rather than through Encode, so a mistake in Encode cannot hide
  // itself in the expected data. The name must fit its 35 bytes at 1..35; a longer one would run
  // into LastUsed at 36.
  Bytes b(82, 0);
  b[0] = static_cast<uint8_t>(name.size());
  for (size_t i = 0; i < name.size(); ++i) b[1 + i] = static_cast<uint8_t>(name[i]);
  // Least significant byte first: kDeleted (1) is stored as 01 00 00 00.
  for (size_t i = 0; i < 4; ++i) b[36 + i] = static_cast<uint8_t>(last_used >> (8 * i));
  return b;
}

// Records follow one another without padding or a file header, so two records and a 40-byte tail
// make 204 bytes.
Bytes Concat(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

// k counts from 1 as in UserFile: record 3 is bytes 164..245. Nothing checks the range, so the
// file must hold at least k whole records; the tests assert its size first where it may have
// changed.
Bytes RecordAt(const Bytes& file, uint32_t k) {
  auto from = file.begin() + 82 * static_cast<long>(k - 1);
  return Bytes(from, from + 82);
}

// Three attempts: the open test below lets two opens be refused and sees the third succeed.
const RetryPolicy kQuick{3, 0};

// Pins the layout in both directions: the hand-made bytes are decoded and checked field by field,
// then encoded again and compared byte for byte. Existing files depend on these offsets, so a
// change that breaks this test breaks reading them.
TEST(UserRecordLayout, EveryFieldAtItsOffset) {
  Bytes b(82, 0);
  b[0] = 10;
  std::string name = "Jane Q Doe";
  std::copy(name.begin(), name.end(), b.begin() + 1);
  // The low word comes first: 0x6DAF is the time and 0x184E the date, each with its low byte
  // first.
  b[36] = 0xAF;  // LastUsed 0x184E6DAF
  b[37] = 0x6D;
  b[38] = 0x4E;
  b[39] = 0x18;
  b[40] = 1;
  b[41] = 0;
  b[42] = 1;
  b[43] = 0x01;  // area 1
  b[44] = 0x01;  // area 9
  // Area 200 is the last one: (200-1) div 8 = 24 and (200-1) mod 8 = 7, so bit 7 of byte 43+24 =
  // 67.
  b[67] = 0x80;  // area 200
  b[68] = 0x05;  // networks A and C
  b[71] = 0x00;
  // 0x07D0 = 2000, low byte first.
  b[72] = 0xD0;  // MaxMsgs 2000
  b[73] = 0x07;
  b[74] = 0xE7;  // MaxMsgsPerConf 999
  b[75] = 0x03;
  b[76] = 1;
  b[77] = 'Z';
  b[78] = 'J';
  b[79] = 1;
  // 0x3E = 0x02+0x04+0x08+0x10+0x20: each named flag except kScanAllAreas (0x01), so a getter
  // testing the wrong bit for that one shows up below.
  b[80] = 0x3E;
  b[81] = 2;

  UserRecord u;
  u.Decode(b.data());
  EXPECT_EQ(u.UserName, "Jane Q Doe");
  EXPECT_EQ(u.LastUsed, 0x184E6DAFu);
  EXPECT_TRUE(u.WantNewFiles);
  EXPECT_FALSE(u.WantScreens);
  EXPECT_TRUE(u.WantBulletins);
  // Goes through the whole range, so a bit that lands in a neighbouring area is caught as well as
  // one that is missing.
  for (int n = 1; n <= 200; ++n) {
    EXPECT_EQ(u.ActiveAreas.Contains(n), n == 1 || n == 9 || n == 200) << n;
  }
  EXPECT_TRUE(u.NetStatusNetworks.Contains(1));
  EXPECT_FALSE(u.NetStatusNetworks.Contains(2));
  EXPECT_TRUE(u.NetStatusNetworks.Contains(3));
  EXPECT_EQ(u.MaxMsgs, 2000);
  EXPECT_EQ(u.MaxMsgsPerConf, 999);
  EXPECT_TRUE(u.RecvOwnMsgs);
  EXPECT_EQ(u.ProtocolChar, 'Z');
  EXPECT_EQ(u.PackerChar, 'J');
  EXPECT_TRUE(u.FlagMailAsRead);
  EXPECT_FALSE(u.ScanAllAreas());
  EXPECT_TRUE(u.RecvEmptyPackets());
  EXPECT_TRUE(u.AskBeforeSending());
  EXPECT_TRUE(u.QwkePackets());
  EXPECT_TRUE(u.Utf8());
  EXPECT_TRUE(u.HeadersDat());
  EXPECT_EQ(u.MailType, UserRecord::kMailText);

  // The buffer starts as 0xEE, not zero, so a byte that Encode fails to write, such as the tail of
  // the name field, differs from b.
  Bytes again(82, 0xEE);
  u.Encode(again.data());
  EXPECT_EQ(again, b);
}

TEST(UserRecordLayout, NameLengthByteBeyondItsFieldReadsOnlyTheField) {
  Bytes b(82, 'x');
  // A length byte of 255 claims far more than the 35 bytes of the field. The rest of the record is
  // 'x' too, so reading on past the field would give a longer name instead of going unnoticed.
  b[0] = 255;
  UserRecord u;
  u.Decode(b.data());
  EXPECT_EQ(u.UserName, std::string(35, 'x'));
}

TEST(UserRecordLayout, SetsChangeOnlyTheirOwnBits) {
  UserRecord u;
  u.ActiveAreas.Set(9, true);
  // 201 and 0 lie just outside 1..200. Without the range check their bits would fall outside the
  // 25 bytes of the set.
  u.ActiveAreas.Set(201, true);  // no such area
  u.ActiveAreas.Set(0, true);
  // Networks run from 1 to 26: number 26 is bit 25, which is bit 1 of the fourth byte (0x02).
  // Number 27 would be bit 2 of that byte and must leave no trace.
  u.NetStatusNetworks.Set(26, true);
  u.NetStatusNetworks.Set(27, true);
  // Setting a flag must be an OR and clearing it an AND with the complement: 0x80 becomes 0x82 and
  // then 0x80 again.
  u.UserFlags = 0x80;  // a bit nobody owns stays as it was
  u.SetRecvEmptyPackets(true);
  Bytes b(82, 0);
  u.Encode(b.data());
  Bytes areas(b.begin() + 43, b.begin() + 68);
  Bytes want_areas(25, 0);
  want_areas[1] = 0x01;
  EXPECT_EQ(areas, want_areas);
  EXPECT_EQ(Bytes(b.begin() + 68, b.begin() + 72), (Bytes{0, 0, 0, 0x02}));
  EXPECT_EQ(b[80], 0x82);
  u.SetRecvEmptyPackets(false);
  EXPECT_EQ(u.UserFlags, 0x80);
}

TEST(MakeNewUser, WantsFollowTheConfigurationModes) {
  struct {
    ChoiceMode mode;
    // kAsk counts as wanting: only kNo turns a new user's choice off.
    bool wants;
  } const cases[] = {{ChoiceMode::kYes, true}, {ChoiceMode::kNo, false}, {ChoiceMode::kAsk, true}};
  for (const auto& row : cases) {
    ConfigRecord c;
    c.NewFilesMode = row.mode;
    c.ScreensMode = row.mode;
    c.BulletinsMode = row.mode;
    c.MaxMsgs = 1234;
    c.MaxMsgsPerConf = 55;
    UserRecord u = MakeNewUser(c, "Some Caller");
    EXPECT_EQ(u.WantNewFiles, row.wants);
    EXPECT_EQ(u.WantScreens, row.wants);
    EXPECT_EQ(u.WantBulletins, row.wants);
    // Compares the whole encoded record, so the fields not named here, such as the area set, the
    // networks and UserFlags, must come out as zero for a new user.
    Bytes b(82, 0xEE);
    u.Encode(b.data());
    Bytes want = NameRecord("Some Caller");
    want[40] = want[41] = want[42] = row.wants ? 1 : 0;
    // 1234 = 0x04D2, low byte first; 55 fits in the low byte at 74, so 75 stays 0.
    want[72] = 0xD2;  // 1234
    want[73] = 0x04;
    want[74] = 55;
    // Protocol and packer are a blank, not a zero byte, as long as none is chosen.
    want[77] = ' ';
    want[78] = ' ';
    // The mail type of a new user is kMailQwk.
    want[81] = 1;
    EXPECT_EQ(b, want);
  }
}

// The rows cover one shared network, one shared among several (bit 25, network 26), disjoint sets,
// an area without networks against a user with all 26, and area numbers just outside the range.
TEST(NetStatusArea, TrueOnlyWhenTheSetsShareANetwork) {
  struct {
    uint32_t area_bits, user_bits;
    int area;
    bool net_status;
  } const cases[] = {
      {0x00000001, 0x00000001, 5, true},  {0x02000003, 0x02000000, 5, true},
      {0x00000001, 0x00000002, 5, false}, {0x00000000, 0x03FFFFFF, 5, false},
      {0x80000000, 0x80000000, 5, false},  // a stray sign bit is no network
      {0x00000001, 0x00000001, 0, false}, {0x00000001, 0x00000001, 201, false},
  };
  for (const auto& row : cases) {
    ConfigRecord c;
    // Areas 0 and 201 have no configuration entry to fill. NetStatusArea must answer false for
    // them from the number alone, before it looks an area up.
    if (row.area >= 1 && row.area <= 200) c.Area(row.area).Networks.bits = row.area_bits;
    UserRecord u;
    u.NetStatusNetworks.bits = row.user_bits;
    EXPECT_EQ(NetStatusArea(c, u, row.area), row.net_status)
        << std::hex << row.area_bits << " " << row.user_bits << " area " << std::dec << row.area;
  }
}

TEST(UserFilePath, MessageBaseDirectoryAndName) {
  EXPECT_EQ(UserFilePath("/srv/bbs/msgbase/"), "/srv/bbs/msgbase/Users.Jol");
}

TEST(DoorUser, NewCallerIsAppendedThenStampedAtTheEnd) {
  TempDir tmp;
  auto base = NewPosixEnv();
  FaultEnv env(*base);
  RecordingSink notice;
  std::string path = UserFilePath(tmp.path());
  ConfigRecord config;

  // Opening creates the missing file empty, so the search that follows has nothing to find and the
  // caller becomes record 1.
  UserFile users = OpenUserFile(env, path, kQuick);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(users.FindDoorUser("New Caller").has_value());
  UserRecord user = users.AddDoorUser(notice, config, "New Caller");
  EXPECT_EQ(notice.notices, std::vector<std::string>{"Adding Qwk User"});
  EXPECT_EQ(users.DoorRecordNumber(), 1u);
  Bytes added = ReadBytes(path);
  ASSERT_EQ(added.size(), 82u);
  // The appended record still carries kNeverUsed; the date is set only by the write-back at the
  // end of the run.
  EXPECT_EQ(Bytes(added.begin() + 36, added.begin() + 40), (Bytes{0, 0, 0, 0}));

  // The clock is set after the add, so the stamp can come only from WriteBackDoorUser. The odd
  // second shows the rounding: DOS time counts in steps of two, so 31 is kept as 15 and reads back
  // as 30.
  env.SetNow(LocalTime{1992, 2, 14, 13, 45, 31});
  users.WriteBackDoorUser(env, user);
  EXPECT_FALSE(users.IsOpen());
  Bytes written = ReadBytes(path);
  ASSERT_EQ(written.size(), 82u);
  // 14 Feb 1992 13:45:30, the seconds halved.
  EXPECT_EQ(Bytes(written.begin() + 36, written.begin() + 40), (Bytes{0xAF, 0x6D, 0x4E, 0x18}));
  // The caller's own record is stamped too, not just the bytes in the file. Date 0x184E is
  // (1992-1980)*512 + 2*32 + 14; time 0x6DAF is 13*2048 + 45*32 + 15.
  EXPECT_EQ(user.LastUsed, 0x184E6DAFu);
}

TEST(DoorUser, SearchMatchesTheTrimmedUpperCasedName) {
  const std::string long_name(35, 'L');
  // The order matters: records 3 and 4 are the same name once upper-cased, and the first must win.
  // Records 1 and 2 hold blanks at the ends of the stored name; only the name searched for is
  // trimmed, so no spelling of it reaches them.
  const Bytes file = Concat({
      NameRecord("  LEADING"),
      NameRecord("TRAILING "),
      NameRecord("John Smith"),
      NameRecord("JOHN SMITH"),
      NameRecord("Mary Jane", UserRecord::kDeleted),
      NameRecord(long_name),
  });
  struct {
    std::string name;
    uint32_t record;  // 0: not found
  } const cases[] = {
      {"john smith", 3},
      {"  JOHN SMITH  ", 3},
      {"leading", 0},
      {"  leading", 0},
      {"trailing", 0},
      {"TRAILING ", 0},
      {"mary jane", 5},  // marked deleted, still the
                         // caller's
      {long_name + "XYZ", 6},
      {"Nobody", 0},
  };
  // Each row opens its own copy of the file, so no search position or record number carries over
  // from the row before.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    std::string path = UserFilePath(tmp.path());
    WriteBytes(path, file);
    auto env = NewPosixEnv();
    UserFile users = OpenUserFile(*env, path, kQuick);
    std::optional<UserRecord> found = users.FindDoorUser(row.name);
    EXPECT_EQ(found.has_value(), row.record != 0);
    EXPECT_EQ(users.DoorRecordNumber(), row.record);
    if (found) {
      // The record must come back with its name as stored: searching for "john smith" returns
      // "John Smith".
      UserRecord want;
      want.Decode(file.data() + 82 * (row.record - 1));
      EXPECT_EQ(found->UserName, want.UserName);
    }
  }
}

// The namesake after the found record shows that the write goes to the number kept by the search
// and not to another match.
TEST(DoorUser, WriteBackChangesOnlyTheFoundRecord) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  const Bytes file =
      Concat({NameRecord("First"), NameRecord("John Smith"), NameRecord("JOHN SMITH")});
  WriteBytes(path, file);
  auto env = NewPosixEnv();
  UserFile users = OpenUserFile(*env, path, kQuick);
  std::optional<UserRecord> user = users.FindDoorUser("John Smith");
  ASSERT_TRUE(user.has_value());
  user->MaxMsgs = 42;
  users.WriteBackDoorUser(*env, *user);
  Bytes after = ReadBytes(path);
  ASSERT_EQ(after.size(), file.size());
  EXPECT_EQ(RecordAt(after, 1), RecordAt(file, 1));
  EXPECT_EQ(RecordAt(after, 3), RecordAt(file, 3));
  UserRecord stored;
  // Offset 82 is record 2, the one the search found.
  stored.Decode(after.data() + 82);
  EXPECT_EQ(stored.MaxMsgs, 42);
  EXPECT_NE(stored.LastUsed, 0u);
}

TEST(DoorUser, AnotherLineAppendingMeanwhileKeepsItsRecord) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  auto env = NewPosixEnv();
  UserFile users = OpenUserFile(*env, path, kQuick);
  // This search must come before the other line's add: it leaves this door with a view of the file
  // as empty, which AddDoorUser then has to bring up to date.
  ASSERT_FALSE(users.FindDoorUser("Line One").has_value());

  // The other line is a separate process with its own environment and its own open file, as two
  // doors would be.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      auto child_env = NewPosixEnv();
      RecordingSink notice;
      UserFile other = OpenUserFile(*child_env, path, kQuick);
      UserRecord u = other.AddDoorUser(notice, ConfigRecord(), "Line Two");
      other.WriteBackDoorUser(*child_env, u);
    } catch (...) {
      // _exit keeps the child from returning into the test runner and running the remaining tests
      // a second time. The exit status is how it reports a failure, as an assertion failing in the
      // child would not reach the parent.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  // Waiting here fixes the order: the other line's record is complete in the file before this one
  // adds its own.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  RecordingSink notice;
  UserRecord mine = users.AddDoorUser(notice, ConfigRecord(), "Line One");
  // Record 1 now belongs to "Line Two". Had the end of the file been taken from the earlier
  // search, this add would have overwritten it.
  EXPECT_EQ(users.DoorRecordNumber(), 2u);
  users.WriteBackDoorUser(*env, mine);
  std::vector<std::string> names;
  UserFile reader = OpenUserFile(*env, path, kSingleAttempt);
  for (const UserRecord& u : reader.ReadAllUserRecords()) names.push_back(u.UserName);
  EXPECT_EQ(names, (std::vector<std::string>{"Line Two", "Line One"}));
}

TEST(EditorUser, RecordsReadAndWrittenAtTheirPositions) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  WriteBytes(path, Concat({NameRecord("One"), NameRecord("Two"), NameRecord("Three")}));
  auto env = NewPosixEnv();
  UserFile users = OpenUserFile(*env, path, kSingleAttempt);
  EXPECT_EQ(users.ReadAllUserRecords().size(), 3u);
  UserRecord two = users.ReadUserRecord(2);
  EXPECT_EQ(two.UserName, "Two");
  two.UserName = "Second";
  users.WriteUserRecord(2, two);
  // Record 4 lies directly after the last of three, so writing it extends the file from 246 to 328
  // bytes.
  users.WriteUserRecord(4, MakeNewUser(ConfigRecord(), ""));
  users.Close();
  Bytes after = ReadBytes(path);
  ASSERT_EQ(after.size(), 4 * 82u);
  EXPECT_EQ(RecordAt(after, 1), NameRecord("One"));
  // The first byte is the name's length: 6 for "Second", and 0 below for the editor's nameless new
  // record.
  EXPECT_EQ(RecordAt(after, 2)[0], 6);
  EXPECT_EQ(RecordAt(after, 3), NameRecord("Three"));
  EXPECT_EQ(RecordAt(after, 4)[0], 0);
}

TEST(EditorUser, EmptyFileHoldsNoRecords) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  auto env = NewPosixEnv();
  UserFile users = OpenUserFile(*env, path, kSingleAttempt);
  EXPECT_TRUE(users.ReadAllUserRecords().empty());
  // No byte can be read at record 1, which counts as a short record and so gives code 100.
  EXPECT_EQ(FatalText([&] { users.ReadUserRecord(1); }), "100: Error reading Users.Jol");
}

TEST(UserFileDamage, TheEditorListsTheWholeRecordsAndLeavesACutOffTailAsItIs) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  Bytes damaged = Concat({NameRecord("One"), NameRecord("Two")});
  // Two whole records and 40 bytes of a third, 204 bytes in all. The 'x' filler makes a change to
  // the tail visible.
  damaged.resize(2 * 82 + 40, 'x');
  WriteBytes(path, damaged);
  auto env = NewPosixEnv();
  UserFile users = OpenUserFile(*env, path, kQuick);
  uint64_t tail = 0;
  std::vector<UserRecord> listed = users.ReadAllUserRecords(&tail);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].UserName, "Two");
  EXPECT_EQ(tail, 40u);
  // The cut-off record itself is no record to edit; the whole ones are written in place.
  EXPECT_EQ(FatalText([&] { users.ReadUserRecord(3); }), "100: Error reading Users.Jol");
  UserRecord two = users.ReadUserRecord(2);
  two.UserName = "Second";
  users.WriteUserRecord(2, two);
  users.Close();
  Bytes want = damaged;
  // Byte 82 is the length byte of record 2 and its name starts at 83. Everything else, the 40
  // bytes of the tail included, must be as it was before the edit.
  want[82] = 6;
  std::copy_n("Second", 6, want.begin() + 83);
  EXPECT_EQ(ReadBytes(path), want);
}

// A write torn by a crash or a full disk leaves a partial last record: it is no user, and the
// next new caller's record is written over it, on the record boundary.
TEST(UserFileDamage, APartialLastRecordIsNoUserAndTheNextCallerTakesItsPlace) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  Bytes damaged = NameRecord("Whole");
  // 122 bytes: one whole record and 40 bytes that no search may take for a user.
  damaged.resize(82 + 40, 'x');
  WriteBytes(path, damaged);
  auto env = NewPosixEnv();
  RecordingSink notice;
  UserFile users = OpenUserFile(*env, path, kQuick);
  ASSERT_TRUE(users.FindDoorUser("whole").has_value());
  EXPECT_EQ(users.DoorRecordNumber(), 1u);
  EXPECT_FALSE(users.FindDoorUser("Next").has_value());
  UserRecord next = users.AddDoorUser(notice, ConfigRecord(), "Next");
  // 122 div 82 is 1 whole record, so the new one is number 2 and starts at byte 82. Appended at
  // byte 122 instead, it and those after it would be off the record boundary and unreadable by
  // number.
  EXPECT_EQ(users.DoorRecordNumber(), 2u);
  users.WriteBackDoorUser(*env, next);
  Bytes after = ReadBytes(path);
  ASSERT_EQ(after.size(), 2 * 82u);
  EXPECT_EQ(RecordAt(after, 1), NameRecord("Whole"));
  UserRecord stored;
  stored.Decode(after.data() + 82);
  EXPECT_EQ(stored.UserName, "Next");
}

// Doors on eight lines add their new callers at once: every caller ends in exactly one record,
// whether the callers are all different or the same callers reach every line together.
TEST(DoorUser, EightLinesAddingAtOnceLoseAndDoubleNoRecord) {
  constexpr int kDoors = 8;
  constexpr int kEach = 50;
  enum Lines { kDifferentCallers, kSameCallers, kEditorBeside };
  // The three runs differ in what could go wrong: different callers could overwrite each other's
  // records, the same callers could be added twice, and the editor's adds could collide with those
  // of the doors.
  for (Lines lines : {kDifferentCallers, kSameCallers, kEditorBeside}) {
    const bool same_callers = lines == kSameCallers;
    // With kEditorBeside the sysop's editor adds its users on the first line meanwhile.
    SCOPED_TRACE(lines);
    TempDir tmp;
    std::string path = UserFilePath(tmp.path());
    // A record that is there from the start shows whether an add ever lands on an existing one.
    WriteBytes(path, NameRecord("Old Caller"));
    auto name = [&](int door, int i) {
      // With the same callers the door number is replaced by 0, so all eight lines bring "Caller
      // 0-7" and its like.
      return "Caller " + std::to_string(same_callers ? 0 : door) + "-" + std::to_string(i);
    };
    ASSERT_NO_FATAL_FAILURE(testing::RunForkedWriters(kDoors, [&](int door) {
      auto env = NewPosixEnv();
      RecordingSink notice;
      for (int i = 0; i < kEach; ++i) {
        // Far more attempts than elsewhere, because eight lines contend for one lock and running
        // out of attempts would be fatal. The file is opened anew in each round, as both branches
        // leave it closed.
        UserFile users = OpenUserFile(*env, path, RetryPolicy{60000, 1});
        if (lines == kEditorBeside && door == 0) {
          UserRecord added;
          added.UserName = name(door, i);
          // The editor adds without searching for the name. Its callers are door 0's own and no
          // other line brings them, so each is still expected exactly once.
          users.AddEditorRecord(added);
          users.Close();
          continue;
        }
        UserRecord u;
        if (std::optional<UserRecord> found = users.FindDoorUser(name(door, i))) {
          u = *found;
        } else {
          // Another line may have added this caller since the search. AddDoorUser then returns
          // that record instead of appending a second.
          u = users.AddDoorUser(notice, ConfigRecord(), name(door, i));
        }
        // A wrong name would mean that the record returned belongs to another caller. The status
        // carries this out of the child process.
        if (u.UserName != name(door, i)) return 2;
        users.WriteBackDoorUser(*env, u);
      }
      return 0;
    }));
    auto env = NewPosixEnv();
    UserFile reader = OpenUserFile(*env, path, kSingleAttempt);
    std::map<std::string, int> seen;
    for (const UserRecord& u : reader.ReadAllUserRecords()) ++seen[u.UserName];
    // 50 callers when they are shared, 8*50 = 400 otherwise, and one more for "Old Caller".
    const size_t callers = same_callers ? kEach : kDoors * kEach;
    // The count has to come before the lookups below: indexing the map inserts a missing name with
    // 0. That same 0 makes a lost caller fail there, and a doubled one fails with 2.
    EXPECT_EQ(seen.size(), callers + 1);
    EXPECT_EQ(seen["Old Caller"], 1);
    for (int door = 0; door < kDoors; ++door) {
      for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[name(door, i)], 1) << name(door, i);
    }
  }
}

// Where the file system offers no locks at all (every lock refused, as a lock violation), a new
// caller is added at once, as without the lock.
TEST(DoorUser, AFileSystemWithoutLocksStillAddsTheCaller) {
  class NoLocksEnv : public FaultEnv {
   public:
    using FaultEnv::FaultEnv;
    // Reports that locking is not available. This is what sets the case apart from a lock that
    // another door holds, where the same code 33 ends in "Error locking Users.Jol".
    bool ShareInstalled(const std::string&) override { return false; }
  };
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  auto base = NewPosixEnv();
  NoLocksEnv env(*base);
  env.Fail(FileOp::kLock, "", 33, -1);
  RecordingSink notice;
  UserFile users = OpenUserFile(env, path, kQuick);
  ASSERT_FALSE(users.FindDoorUser("New").has_value());
  users.AddDoorUser(notice, ConfigRecord(), "New");
  EXPECT_EQ(users.DoorRecordNumber(), 1u);
  // No lock was tried on Users.Jol and no time was spent waiting, so such a system does not delay
  // each new caller by the whole retry policy.
  EXPECT_EQ(env.Calls(FileOp::kLock, "Users.Jol"), 0);
  EXPECT_EQ(env.slept_ms(), 0u);
  EXPECT_EQ(ReadBytes(path).size(), 82u);
}

TEST(UserFileOpen, DoorRetriesWhileRefusedTheEditorTriesOnce) {
  TempDir tmp;
  std::string path = UserFilePath(tmp.path());
  WriteBytes(path, NameRecord("One"));
  auto base = NewPosixEnv();
  FaultEnv env(*base);
  // Two refusals against a policy of three attempts: the third call opens the file.
  env.Fail(FileOp::kOpen, "Users.Jol", 5, 2);
  EXPECT_TRUE(OpenUserFile(env, path, kQuick).IsOpen());
  EXPECT_EQ(env.Calls(FileOp::kOpen, "Users.Jol"), 3);

  // One refusal is enough to end a single attempt. The call count runs on from the first open, so
  // 3+1 = 4.
  env.Fail(FileOp::kOpen, "Users.Jol", 5, 1);
  EXPECT_EQ(FatalText([&] { OpenUserFile(env, path, kSingleAttempt); }),
            "5: Error resetting Users.Jol");
  EXPECT_EQ(env.Calls(FileOp::kOpen, "Users.Jol"), 4);
  EXPECT_EQ(ReadBytes(path), NameRecord("One"));  // never truncated by a refused open
}

struct UserFailureCase {
  // Names the case in the trace when it fails.
  const char* what;
  // Receives a fresh environment and the path of a file that holds the single record "One". It
  // plants its fault and then makes the call that must end in the message.
  std::function<void(FaultEnv&, const std::string& path)> action;
  std::string message;
};

TEST(UserFileFailures, EveryFailureEndsTheRunWithItsText) {
  RecordingSink notice;
  ConfigRecord config;
  auto open = [](FaultEnv& env, const std::string& path) {
    return OpenUserFile(env, path, kQuick);
  };
  // Most cases open the file first and plant the fault afterwards, so that it strikes the step
  // under test and not an earlier one. The texts differ slightly between door and editor and are
  // compared exactly.
  const UserFailureCase cases[] = {
      {"open refused",
       [&](FaultEnv& env, const std::string& path) {
         env.Fail(FileOp::kOpen, "Users.Jol", 5, -1);
         open(env, path);
       },
       "5: Error resetting Users.Jol"},
      {"create fails",
       [&](FaultEnv& env, const std::string& path) {
         // The file has to be gone, since an existing one is opened and not created.
         std::filesystem::remove(path);
         env.Fail(FileOp::kCreate, "Users.Jol", 5);
         open(env, path);
       },
       "5: Error rewriting Users.Jol"},
      {"directory missing",
       [&](FaultEnv& env, const std::string& path) { open(env, path + ".d/Users.Jol"); },
       "3: Error rewriting Users.Jol"},
      {"door: seek to start",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kSeek, "Users.Jol", 6);
         f.FindDoorUser("X");
       },
       "6: Error seeking sof Users.Jol"},
      {"door: read",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kRead, "Users.Jol", 6);
         f.FindDoorUser("X");
       },
       "6: Error reading Users.Jol"},
      {"door: find the end",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kSize, "Users.Jol", 6);
         // Without a search beforehand, AddDoorUser goes through the file from its first record.
         f.AddDoorUser(notice, config, "X");
       },
       "6: Error seeking EOF Users.Jol"},
      {"door: seek for the search under the lock",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kSeek, "Users.Jol", 6);
         f.AddDoorUser(notice, config, "X");
       },
       "6: Error seeking sof Users.Jol"},
      {"door: lock held by another door past every attempt",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         // The lock stays refused through all three attempts of kQuick, after which the add gives
         // up instead of appending without the lock.
         env.Fail(FileOp::kLock, "Users.Jol", 33, -1);
         f.AddDoorUser(notice, config, "X");
       },
       "33: Error locking Users.Jol"},
      {"door: append",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kWrite, "Users.Jol", 101);
         f.AddDoorUser(notice, config, "X");
       },
       "101: Error adding to Users.Jol"},
      {"door: seek for the final write",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         // The optional can be dereferenced because the file holds "One", which matches
         // upper-cased. The search has to finish before the fault is planted, as it seeks too.
         UserRecord u = *f.FindDoorUser("ONE");
         env.Fail(FileOp::kSeek, "Users.Jol", 6);
         f.WriteBackDoorUser(env, u);
       },
       "6: Error seeking Users.Jol"},
      {"door: final write",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         UserRecord u = *f.FindDoorUser("ONE");
         env.Fail(FileOp::kWrite, "Users.Jol", 101);
         f.WriteBackDoorUser(env, u);
       },
       "101: Error updating Users.Jol"},
      {"door: close",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         UserRecord u = *f.FindDoorUser("ONE");
         // Closing is the last step of the write-back, so its failure is reported even though the
         // record has been written.
         env.Fail(FileOp::kClose, "Users.Jol", 6);
         f.WriteBackDoorUser(env, u);
       },
       "6: Error closing Users.Jol"},
      {"editor: seek to start",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kSeek, "Users.Jol", 6);
         f.ReadAllUserRecords();
       },
       "6: Error seeking sof in Users.Jol"},
      {"editor: seek to a record",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         // A failed seek to a record carries the same text as a failed read; only the code tells
         // them apart.
         env.Fail(FileOp::kSeek, "Users.Jol", 6);
         f.ReadUserRecord(1);
       },
       "6: Error reading Users.Jol"},
      {"editor: write",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kWrite, "Users.Jol", 101);
         f.WriteUserRecord(1, UserRecord());
       },
       "101: Error writing Users.Jol"},
      {"editor: close",
       [&](FaultEnv& env, const std::string& path) {
         UserFile f = open(env, path);
         env.Fail(FileOp::kClose, "Users.Jol", 6);
         f.Close();
       },
       "6: Error closing Users.Jol"},
  };
  for (const UserFailureCase& row : cases) {
    SCOPED_TRACE(row.what);
    // Each case gets its own directory, file and environment, because the actions may remove or
    // change the file and leave faults planted.
    TempDir tmp;
    std::string path = UserFilePath(tmp.path());
    WriteBytes(path, NameRecord("One"));
    auto base = NewPosixEnv();
    FaultEnv env(*base);
    // Retries need not really wait here, whatever delay a policy asks for.
    env.SetRealSleep(false);
    EXPECT_EQ(FatalText([&] { row.action(env, path); }), row.message);
  }
}

}  // namespace
}  // namespace jolto
