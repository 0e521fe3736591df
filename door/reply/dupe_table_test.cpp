// Dupe.Jol: the cut-off date, the reply key, probing, and the file held between load and save.
#include "door/reply/dupe_table.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

class Notices : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override {
    texts.push_back(text);
    if (tell_fd >= 0) (void)!write(tell_fd, "n", 1);
  }
  std::vector<std::string> texts;
  // Each notice is also told here, when set: another process waits for it.
  int tell_fd = -1;
};

LocalTime Day(int year, int month, int day) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

const DupeDates kMarch5 = ComputeDupeDates(Day(1992, 3, 5));

TEST(DupeDatesTest, CutOffIsFourteenDaysEarlier) {
  struct Case {
    LocalTime today;
    uint32_t cutoff;
  };
  const Case cases[] = {
      {Day(1992, 3, 5), PackDupeDate(1992, 2, 20)},   // leap February
      {Day(1991, 3, 5), PackDupeDate(1991, 2, 19)},   // common February
      {Day(1992, 1, 5), PackDupeDate(1991, 12, 22)},  // across the year
      {Day(1992, 5, 10), PackDupeDate(1992, 4, 26)},  // 30-day April
      {Day(1992, 7, 20), PackDupeDate(1992, 7, 6)},   // same month
      {Day(1992, 3, 14), PackDupeDate(1992, 2, 29)},
  };
  for (const Case& c : cases) {
    DupeDates d = ComputeDupeDates(c.today);
    EXPECT_EQ(d.today, PackDupeDate(c.today.year, c.today.month, c.today.day));
    EXPECT_EQ(d.cutoff, c.cutoff) << c.today.month << "/" << c.today.day;
  }
  EXPECT_EQ(PackDupeDate(1991, 12, 22), 1991u * 65536 + 12 * 256 + 22);
}

TEST(ReplyKeyTest, IsTheUninvertedCrc32OfTheHeaderFields) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Register(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(check.data()), 9),
            ~0xCBF43926u);

  RepHeader h;
  h.RepToName = std::string("ALL") + std::string(22, ' ');
  h.RepFromName = std::string("JOHN SMITH") + std::string(15, ' ');
  h.RepSubject = std::string("HELLO") + std::string(20, ' ');
  h.RepDate = "03-05-92";
  h.RepTime = "21:07";
  h.RepArea = 0x0105;  // only the low byte counts
  std::string bytes = h.RepToName + h.RepFromName + h.RepSubject + h.RepDate + h.RepTime + "\x05";
  ASSERT_EQ(bytes.size(), 89u);
  EXPECT_EQ(ReplyKey(h),
            Crc32Register(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()), 89));

  RepHeader other = h;
  other.RepArea = 6;
  EXPECT_NE(ReplyKey(h), ReplyKey(other));
  other.RepArea = 0x0205;
  EXPECT_EQ(ReplyKey(h), ReplyKey(other));
}

class DupeTableTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.File("Dupe.Jol"); }

  // A table file built byte by byte: slot -> (key, date).
  void WriteTable(const std::vector<std::tuple<size_t, uint32_t, uint32_t>>& slots) {
    std::vector<uint8_t> bytes(kDupeTableSize, 0);
    for (auto [slot, key, date] : slots) {
      PutU32(&bytes[slot * 8], key);
      PutU32(&bytes[slot * 8 + 4], date);
    }
    testing::WriteBytes(Path(), bytes);
  }

  std::unique_ptr<DupeTable> Load(const DupeDates& dates = kMarch5) {
    auto t = std::make_unique<DupeTable>(dates);
    t->Load(host_, dir_.path());
    return t;
  }

  testing::TempDir dir_;
  std::unique_ptr<Env> env_ = NewPosixEnv();
  Notices notices_;
  Host host_{*env_, notices_, RetryPolicy{50, 20}};
};

TEST_F(DupeTableTest, LoadCreatesAnEmptyTable) {
  auto t = Load();
  EXPECT_EQ(testing::ReadBytes(Path()), std::vector<uint8_t>(kDupeTableSize, 0));
  t->Save();
  // An empty file is one that another line created a moment ago: a new table too.
  testing::WriteBytes(Path(), {});
  t = Load();
  EXPECT_FALSE(t->IsDuplicate(1));
  t->Save();
  EXPECT_EQ(testing::ReadBytes(Path()).size(), kDupeTableSize);
}

TEST_F(DupeTableTest, TheSameReplyTwiceIsCaughtAndKeysSurviveSave) {
  auto t = Load();
  EXPECT_FALSE(t->IsDuplicate(0xABCDE123));
  EXPECT_TRUE(t->IsDuplicate(0xABCDE123));
  t->Save();
  auto again = Load();
  EXPECT_TRUE(again->IsDuplicate(0xABCDE123));
  EXPECT_FALSE(again->IsDuplicate(0xABCDE124));
  again->Save();
}

TEST_F(DupeTableTest, FreshnessAgainstTheCutOff) {
  const uint32_t key = 0x12345678;
  const size_t home = 0x678;
  const uint32_t today = kMarch5.today;
  struct Case {
    uint32_t date;   // of the key, stored five slots past home
    bool duplicate;  // found as fresh
    size_t target;   // where the key is recorded
  };
  const Case cases[] = {
      {PackDupeDate(1992, 2, 21), true, home},       // 13 days ago
      {PackDupeDate(1992, 2, 20), false, home},      // 14 days ago: neither fresh nor free
      {PackDupeDate(1992, 2, 19), false, home + 5},  // 15 days ago: free
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<size_t, uint32_t, uint32_t>> slots;
    for (size_t s = home; s <= home + 10; ++s) slots.emplace_back(s, 0x1000 + s, today);
    slots[5] = {home + 5, key, c.date};
    WriteTable(slots);
    auto t = Load();
    EXPECT_EQ(t->IsDuplicate(key), c.duplicate) << c.date;
    EXPECT_EQ(t->SlotKey(c.target), key);
    EXPECT_EQ(t->SlotDate(c.target), today);
    t->Save();
  }
}

TEST_F(DupeTableTest, KeysOfOneHomeFillTheProbedSlotsThenOverwriteHome) {
  auto t = Load();
  const size_t home = 4090;  // the probe wraps past the last slot
  for (uint32_t i = 1; i <= 11; ++i) EXPECT_FALSE(t->IsDuplicate((i << 12) | home));
  // The first went to the last examined empty slot, each next one just below.
  EXPECT_EQ(t->SlotKey((home + 10) % kDupeSlots), (1u << 12) | home);
  EXPECT_EQ(t->SlotKey((home + 1) % kDupeSlots), (10u << 12) | home);
  EXPECT_EQ(t->SlotKey(home), (11u << 12) | home);
  // Eleven fresh entries: the twelfth overwrites the home slot.
  EXPECT_FALSE(t->IsDuplicate((12u << 12) | home));
  EXPECT_EQ(t->SlotKey(home), (12u << 12) | home);
  EXPECT_FALSE(t->IsDuplicate((11u << 12) | home));
  t->Save();
}

TEST_F(DupeTableTest, AFileOfTheWrongSizeIsReplacedByAnEmptyTable) {
  for (size_t size : {size_t{100}, kDupeTableSize - 1, kDupeTableSize + 1, size_t{40000}}) {
    SCOPED_TRACE(size);
    testing::WriteBytes(Path(), std::vector<uint8_t>(size, 0x55));
    notices_.texts.clear();
    Notices log;
    auto t = std::make_unique<DupeTable>(kMarch5);
    t->Load(host_, dir_.path(), &log);
    const std::string line =
        "Dupe.Jol of " + std::to_string(size) + " bytes was damaged: replaced by an empty table";
    EXPECT_EQ(notices_.texts, std::vector<std::string>{line});
    EXPECT_EQ(log.texts, std::vector<std::string>{line});
    EXPECT_EQ(testing::ReadBytes(Path()), std::vector<uint8_t>(kDupeTableSize, 0));
    EXPECT_FALSE(t->IsDuplicate(0x55555555));
    t->Save();
    EXPECT_TRUE(Load()->IsDuplicate(0x55555555));
  }
}

// Runs body in a second process, as another line would, and returns once body has called
// ready(); body's result is the child's exit code.
template <typename Body>
pid_t ForkLine(Body body) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    _exit(body([&] { (void)!write(ready[1], "x", 1); }));
  }
  close(ready[1]);
  char c;
  bool signalled = child > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  return signalled ? child : -1;
}

TEST_F(DupeTableTest, AnotherLineWaitsFromLoadToSaveAndKeepsItsKeys) {
  WriteTable({});
  // The other line holds the table until this one has been refused it at least once.
  int refused[2];
  ASSERT_EQ(pipe(refused), 0);
  notices_.tell_fd = refused[1];
  host_.retry = RetryPolicy{1500, 20};
  pid_t child = ForkLine([&](auto ready) {
    try {
      close(refused[1]);
      auto env = NewPosixEnv();
      Notices n;
      Host h{*env, n, RetryPolicy{1, 0}};
      DupeTable t(kMarch5);
      t.Load(h, dir_.path());
      ready();
      pollfd told{refused[0], POLLIN, 0};
      if (poll(&told, 1, 30000) != 1) return 2;
      t.IsDuplicate(0x11111111);
      t.Save();
      return 0;
    } catch (...) {
      return 1;
    }
  });
  close(refused[0]);
  ASSERT_GT(child, 0);
  auto t = Load();
  notices_.tell_fd = -1;
  close(refused[1]);
  EXPECT_FALSE(notices_.texts.empty());
  for (const std::string& text : notices_.texts) EXPECT_EQ(text, "Lock - Retrying Dupe.Jol reset");
  EXPECT_TRUE(t->IsDuplicate(0x11111111));
  t->Save();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DupeTableTest, GivingUpOnAHeldTableIsFatal) {
  WriteTable({});
  pid_t child = ForkLine([this](auto ready) {
    auto env = NewPosixEnv();
    std::unique_ptr<File> held;
    // Without the hold the parent never hears ready and fails its ASSERT.
    if (!env->Open(Path(), OpenMode::kReadWrite, ShareMode::kDenyWrite, &held).ok()) return 1;
    ready();
    env->SleepMs(1000);
    return 0;
  });
  ASSERT_GT(child, 0);
  host_.retry = RetryPolicy{3, 10};
  try {
    Load();
    ADD_FAILURE() << "loaded a held table";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text(), "Error resetting Dupe.Jol");
  }
  EXPECT_EQ(notices_.texts.size(), 2u);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace jolto
