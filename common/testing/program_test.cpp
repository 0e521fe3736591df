// The runner of the programs under test: what the program inherits, and a hung program.
#include "common/testing/program.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

TEST(ProgramTest, TheProgramHasOnlyItsStandardDescriptors) {
  TempDir dir;
  int stray = open(dir.File("stray").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(stray, 3);
  // ls lists its own descriptors with the one it reads them through, 3.
  ProgramOutcome o = RunProgram("/bin/ls", {"/proc/self/fd"}, {}, dir.path(), dir.File("out"));
  close(stray);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.out, "0\n1\n2\n3\n");
}

TEST(ProgramTest, AHungProgramIsKilledAtTheDeadlineAndFailsTheTest) {
  TempDir dir;
  pid_t pid = StartProgram("/bin/sleep", {"600"}, {}, dir.path(), dir.File("out"));
  ASSERT_GT(pid, 0);
  int code = 0;
  EXPECT_NONFATAL_FAILURE(code = WaitProgram(pid, 50), "still running after");
  EXPECT_EQ(code, -1);
  EXPECT_EQ(kill(pid, 0), -1) << "killed and reaped";
}

}  // namespace
}  // namespace jolto::testing
