/*
 * Drives FaultEnv over a real POSIX Env, using files in a temporary directory, a forked child and
 * a pipe, so faults and clock tricks are seen through genuine system calls. Each test sets a rule,
 * a signal or a clock first and then acts through the env or a file it handed out. The
 * expectations pair what was injected with what must still work, such as a file the rule does not
 * name or a pipe that really has input. Every test builds its own env, so no rule, count or clock
 * carries over.
 */
#include "common/testing/fault_env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;

// Rules and counts ignore case: the rule for users.jol hits Users.Jol, and its reads are counted
// under USERS.JOL. The count is 2 because the failed read and the good one after it both went
// through the env.
TEST(FaultEnvTest, FailsChosenOperationsOnChosenFilesOnly) {
  auto real = NewPosixEnv();
  FaultEnv env(*real);
  testing::TempDir dir;
  testing::WriteText(dir.File("Users.Jol"), "abcd");
  testing::WriteText(dir.File("Other.Dat"), "abcd");
  env.Fail(FileOp::kRead, "users.jol", 100, 1);

  std::unique_ptr<File> f;
  char buf[4];
  ASSERT_TRUE(env.Open(dir.File("Other.Dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
  EXPECT_TRUE(f->ReadExact(buf, 4).ok());
  ASSERT_TRUE(env.Open(dir.File("Users.Jol"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
  EXPECT_EQ(f->ReadExact(buf, 4).code(), 100);
  EXPECT_TRUE(f->ReadExact(buf, 4).ok()) << "the fault was for one call";
  EXPECT_EQ(env.Calls(FileOp::kRead, "USERS.JOL"), 2);

  // An empty name covers every path and -1 never runs out, so only ClearFaults lets the next open
  // through.
  env.Fail(FileOp::kOpen, "", 5, -1);
  EXPECT_EQ(env.Open(dir.File("Other.Dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 5);
  env.ClearFaults();
  EXPECT_TRUE(env.Open(dir.File("Other.Dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
}

// The writes run in a forked child because SIGKILL would otherwise end the test runner. The first
// write leaves 10 bytes, the second dies after half of its 10, so the file holds 15 and the third
// write never happens.
TEST(FaultEnvTest, ASignalAtAChosenWriteCanTearIt) {
  TempDir dir;
  pid_t child = fork();
  if (child == 0) {
    auto real = NewPosixEnv();
    FaultEnv env(*real);
    std::unique_ptr<File> f;
    if (!env.Create(dir.File("Torn.Dat"), &f).ok()) _exit(1);
    env.RaiseAtWrite(2, SIGKILL, true);
    for (int i = 0; i < 3; ++i) {
      if (!f->Write("0123456789", 10).ok()) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadText(dir.File("Torn.Dat")), "012345678901234");
}

TEST(FaultEnvTest, FixedClockAndCountedSleeps) {
  auto real = NewPosixEnv();
  FaultEnv env(*real);
  LocalTime t;
  t.year = 1992;
  t.month = 2;
  t.day = 14;
  env.SetNow(t);
  env.SetRealSleep(false);
  env.SleepMs(1000);
  env.SleepMs(500);
  EXPECT_EQ(env.Now().year, 1992);
  EXPECT_EQ(env.slept_ms(), 1500u);
}

// 1992 is a leap year, so February 29 at 23:59:59 plus 1500 ms is March 1 at 00:00:00 and 50
// hundredths, with weekday 6 wrapping to 0.
TEST(FaultEnvTest, AdvancingClockCrossesMidnightAndMonthEnd) {
  auto real = NewPosixEnv();
  FaultEnv env(*real);
  LocalTime t;
  t.year = 1992;
  t.month = 2;
  t.day = 29;
  t.hour = 23;
  t.minute = 59;
  t.second = 59;
  t.weekday = 6;
  env.SetNow(t);
  env.SetAdvancingClock(true);
  uint64_t start = env.MonotonicMs();
  env.SleepMs(1500);
  LocalTime after = env.Now();
  EXPECT_EQ(after.month, 3);
  EXPECT_EQ(after.day, 1);
  EXPECT_EQ(after.hour, 0);
  EXPECT_EQ(after.second, 0);
  EXPECT_EQ(after.weekday, 0);
  EXPECT_EQ(after.hundredths, 50);
  EXPECT_EQ(env.MonotonicMs() - start, 1500u);
}

TEST(FaultEnvTest, PollTimeoutPassesOnTheFixedClockButRealInputStillWakes) {
  auto real = NewPosixEnv();
  FaultEnv env(*real);
  env.SetNow(LocalTime{});
  env.SetAdvancingClock(true);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  std::vector<PollItem> items(1);
  items[0].fd = p[0];
  items[0].want_read = true;
  ASSERT_TRUE(env.Poll(&items, 60000).ok());
  EXPECT_FALSE(items[0].readable);
  EXPECT_EQ(env.Now().minute, 1) << "a minute went by without waiting for it";

  ASSERT_EQ(::write(p[1], "x", 1), 1);
  uint64_t before = env.MonotonicMs();
  ASSERT_TRUE(env.Poll(&items, 60000).ok());
  EXPECT_TRUE(items[0].readable);
  EXPECT_EQ(env.MonotonicMs(), before) << "a ready descriptor takes no time";
  ::close(p[1]);
  ::close(p[0]);
}

}  // namespace
}  // namespace jolto
