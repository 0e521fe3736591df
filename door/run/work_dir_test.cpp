// The work directory's name, making and removal.
#include "door/run/work_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "common/fatal_error.h"
#include "common/host/local_socket.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"
#include "door/console/local_console.h"

namespace jolto {
namespace {

using testing::TempDir;
using testing::WriteText;

// Exercises making, emptying and removing the work directory on real files under a temporary
// directory. Calls pass through a FaultEnv wrapped round the POSIX Env, so a test can plant a
// failure, and notices end up in out_, where an empty string means that nothing was reported.
// Numbering starts afresh in each test because temp_ belongs to the fixture object, which gtest
// builds anew per test.
class WorkDirTest : public ::testing::Test {
 protected:
  WorkDirTest() : env_(*real_), console_(out_), host_{env_, console_, {}} {}

  // Members are initialised in the order declared here: real_ has to exist before env_ wraps it,
  // out_ before console_, and both env_ and console_ before host_.
  std::unique_ptr<Env> real_ = NewPosixEnv();
  FaultEnv env_;
  std::ostringstream out_;
  StreamConsole console_;
  Host host_;
  TempDir temp_;
};

TEST_F(WorkDirTest, TakesTheFirstFreeNumberAndRemovesItWithItsFiles) {
  ASSERT_TRUE(env_.MakeDir(temp_.File("1976.JOL")).ok());
  // A plain file blocks a number as a directory does, since the search asks only whether the name
  // exists: 1976 and 1977 are passed over and 1978 is made.
  WriteText(temp_.File("1977.JOL"), "a file holds the name too");
  std::string work = CreateWorkDir(host_, temp_.path());
  EXPECT_EQ(work, temp_.File("1978.JOL/"));
  EXPECT_TRUE(env_.FileExists(temp_.File("1978.JOL")));

  WriteText(work + "MESSAGES.DAT", "x");
  RemoveWorkDir(host_, work);
  EXPECT_FALSE(env_.FileExists(temp_.File("1978.JOL")));
  EXPECT_TRUE(env_.FileExists(temp_.File("1976.JOL")));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(WorkDirTest, TheConsoleSocketStaysWhileItIsEmptiedAndGoesWithIt) {
  std::string work = CreateWorkDir(host_, temp_.path());
  int fd = -1;
  const Status listened = ListenLocalSocket(work + "console.sock", &fd);
  ASSERT_TRUE(listened.ok()) << listened.message();
  WriteText(work + "MESSAGES.DAT", "x");
  // True although the socket is still there: special entries are not counted as leftovers.
  EXPECT_TRUE(EmptyWorkDir(env_, work));
  EXPECT_FALSE(env_.FileExists(work + "MESSAGES.DAT"));
  DirEntry entry;
  EXPECT_TRUE(env_.Stat(work + "console.sock", &entry).ok());
  RemoveWorkDir(host_, work);
  EXPECT_FALSE(env_.FileExists(temp_.File("1976.JOL")));
  EXPECT_EQ(out_.str(), "");
  CloseLocalSocket(fd);
}

TEST_F(WorkDirTest, LinksHoldTheirNamesDanglingOrNot) {
  // An existence test that follows links misses this one, so only the directory listing reveals
  // that 1976 is held.
  ASSERT_EQ(::symlink(temp_.File("gone").c_str(), temp_.File("1976.JOL").c_str()), 0);
  ASSERT_TRUE(env_.MakeDir(temp_.File("elsewhere")).ok());
  // The lower-case name also has to block 1977.JOL, which shows that the lookup ignores case.
  ASSERT_EQ(::symlink(temp_.File("elsewhere").c_str(), temp_.File("1977.jol").c_str()), 0);
  std::string work = CreateWorkDir(host_, temp_.path());
  EXPECT_EQ(work, temp_.File("1978.JOL/"));
  RemoveWorkDir(host_, work);
  char target[256] = {};
  // Read as a link, because FileExists would follow it to the missing target and report nothing
  // there.
  EXPECT_GT(::readlink(temp_.File("1976.JOL").c_str(), target, sizeof target - 1), 0);
  EXPECT_TRUE(env_.FileExists(temp_.File("1977.jol")));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(WorkDirTest, AMissingTempPathIsMadeFirst) {
  std::string work = CreateWorkDir(host_, temp_.File("TEMP"));
  EXPECT_EQ(work, temp_.File("TEMP/1976.JOL/"));
  EXPECT_EQ(out_.str(), "");
}

TEST_F(WorkDirTest, ANameTakenByAnotherNodeMeanwhileMovesToTheNext) {
  // The make fails as it does when another run made the directory between test and make.
  class RacingEnv : public FaultEnv {
   public:
    using FaultEnv::FaultEnv;
    // The first call makes the directory but reports a refusal. CreateWorkDir then finds 1976.JOL
    // taken, treats the refusal as a lost race and goes on to 1977. As the temp path already
    // exists, that first call is the one for 1976.JOL.
    Status MakeDir(const std::string& path) override {
      if (!raced_) {
        raced_ = true;
        EXPECT_TRUE(FaultEnv::MakeDir(path).ok());
        return Status(kDosAccessDenied);
      }
      return FaultEnv::MakeDir(path);
    }

   private:
    bool raced_ = false;
  } env(*real_);
  Host host{env, console_, {}};
  EXPECT_EQ(CreateWorkDir(host, temp_.path()), temp_.File("1977.JOL/"));
}

TEST_F(WorkDirTest, FailuresAreReportedWithTheirTexts) {
  try {
    // With the parent NO missing, making TEMP fails with a notice only; the run goes on until
    // 1976.JOL cannot be made either and its name is still free, which is fatal.
    CreateWorkDir(host_, temp_.File("NO/TEMP"), "the Temp File Path of Config.Jol");
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text(), "3: Error creating work directory in " + temp_.File("NO/TEMP/") +
                            " (the Temp File Path of Config.Jol)");
  }
  EXPECT_EQ(out_.str(), "Error in Config Temp Path\n");

  // Drops the earlier notice, so the last comparison sees only what the removal reports.
  out_.str("");
  std::string work = CreateWorkDir(host_, temp_.path());
  env_.Fail(FileOp::kRemoveDir, "1976.JOL", kDosAccessDenied);
  RemoveWorkDir(host_, work);
  EXPECT_EQ(out_.str(), "Unable to remove work dir\n");
}

}  // namespace
}  // namespace jolto
