/*
 * Runs FaultEnv on top of the real host: faults are chosen by operation and file name, while a set
 * clock and counted sleeps take the place of real time.
 */
#include "common/host/fault_env.h"

#include <gtest/gtest.h>

#include "tests/util/temp_dir.h"

namespace jolto {
namespace {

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
  // The failed call must leave the position at 0, since the file holds just the four bytes this
  // read needs.
  EXPECT_TRUE(f->ReadExact(buf, 4).ok()) << "the fault was for one call";
  // The failed read counts as well as the good one; the read of Other.Dat does not.
  EXPECT_EQ(env.Calls(FileOp::kRead, "USERS.JOL"), 2);

  env.Fail(FileOp::kOpen, "", 5, -1);
  EXPECT_EQ(env.Open(dir.File("Other.Dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 5);
  env.ClearFaults();
  EXPECT_TRUE(env.Open(dir.File("Other.Dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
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

}  // namespace
}  // namespace jolto
