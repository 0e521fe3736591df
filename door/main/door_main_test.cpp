// A whole run's ending: a fault of the door itself ends it as a fatal error does, and a work
// directory that will not empty is said at shutdown.
#include "door/main/door_main.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "common/testing/fault_env.h"
#include "common/testing/pty_screen.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/screen_console.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::TempDir;

bool Said(const std::ostringstream& out, const std::string& text) {
  return out.str().find(text) != std::string::npos;
}

// Fails as memory running out does, once the packet's files are in the work directory.
class NoMemoryForChildrenEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  int StartChild(const ChildLaunch&, std::unique_ptr<ChildProcess>*) override {
    throw std::bad_alloc();
  }
};

// The packer is nowhere to be found, so the packet's files stay for the work directory's
// clean-up.
class NoPackerEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  int StartChild(const ChildLaunch&, std::unique_ptr<ChildProcess>*) override {
    return kDosFileNotFound;
  }
};

class DoorMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assignments_ = testing::MakeSampleBbs(root_, "50");
    ASSERT_EQ(assignments_.size(), 2u);
  }

  std::string MsgBase() const { return root_.File("c/RA/MSGBASE/"); }

  TempDir root_;
  std::vector<std::string> assignments_;
};

TEST_F(DoorMainTest, AFaultOfTheDoorEndsWith255RemovesTheWorkDirAndWritesNothingBack) {
  auto run = [&] {
    JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments_, root_.path()));
    const std::vector<uint8_t> last_read = ReadBytes(MsgBase() + "LastRead.Bbs");
    const std::vector<uint8_t> users_jol = ReadBytes(MsgBase() + "Users.Jol");
    std::unique_ptr<Env> real = NewPosixEnv();
    NoMemoryForChildrenEnv env(*real);
    env.SetRealSleep(false);
    std::ostringstream out;
    StreamConsole console(out);
    JOLTO_CHECK_OR_EXIT(DoorMain(env, console, {"L", "John", "Smith"}, {3, 1}) == 255);
    JOLTO_CHECK_OR_EXIT(Said(out, "Packing HARBOR.QWK"));
    JOLTO_CHECK_OR_EXIT(Said(out, "\nstd::bad_alloc\n"));
    JOLTO_CHECK_OR_EXIT(!Said(out, "Thank You For Using Jolto"));
    JOLTO_CHECK_OR_EXIT(std::filesystem::is_empty(root_.File("c/RA/TEMP")));
    JOLTO_CHECK_OR_EXIT(ReadBytes(MsgBase() + "LastRead.Bbs") == last_read);
    JOLTO_CHECK_OR_EXIT(ReadBytes(MsgBase() + "Users.Jol") == users_jol);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DoorMainTest, AFileThatWillNotGoIsSaidBeforeTheWorkDirStays) {
  auto run = [&] {
    JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments_, root_.path()));
    std::unique_ptr<Env> real = NewPosixEnv();
    NoPackerEnv env(*real);
    env.SetRealSleep(false);
    env.Fail(FileOp::kRemove, "DOOR.ID", kDosAccessDenied, -1);
    std::ostringstream out;
    StreamConsole console(out);
    JOLTO_CHECK_OR_EXIT(DoorMain(env, console, {"L", "John", "Smith"}, {3, 1}) == 0);
    JOLTO_CHECK_OR_EXIT(Said(out, "2:Error packing QWK file"));
    JOLTO_CHECK_OR_EXIT(Said(out, "\nUnknown error\nUnable to remove work dir\n"));
    JOLTO_CHECK_OR_EXIT(Said(out, "Thank You For Using Jolto"));
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// A caller on COM1, a socket, at the main menu who never types, on a clock whose waits pass
// without waiting.
class IdleCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assignments_ = testing::MakeSampleBbs(root_, "50", {"--remote"});
    ASSERT_EQ(assignments_.size(), 2u);
    struct utimbuf old {};
    old.actime = old.modtime = 1000000;
    ASSERT_EQ(::utime(root_.File("c/RA/MSGBASE/LastRead.Bbs").c_str(), &old), 0);
  }

  // The drop file's minutes and the BBS's inactivity limit.
  void SetLimits(int minutes, uint16_t inactivity) {
    std::string drop = testing::ReadText(root_.File("c/RA/DorInfo1.Def"));
    drop.erase(drop.rfind("\r\n", drop.size() - 3) + 2);
    testing::WriteText(root_.File("c/RA/DorInfo1.Def"), drop + std::to_string(minutes) + "\r\n");
    std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Ra"));
    config[1479] = static_cast<uint8_t>(inactivity);
    config[1480] = static_cast<uint8_t>(inactivity >> 8);
    testing::WriteBytes(root_.File("c/RA/Config.Ra"), config);
  }

  // The whole run with COM1 as line says.
  void RunOn(const std::string& line) {
    auto run = [&] {
      JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments_, root_.path()));
      JOLTO_CHECK_OR_EXIT(::setenv("JOLTO_COM1", line.c_str(), 1) == 0);
      std::unique_ptr<Env> real = NewPosixEnv();
      FaultEnv env(*real);
      LocalTime now;
      now.year = 1994;
      now.month = 3;
      now.day = 14;
      now.hour = 12;
      env.SetNow(now);
      env.SetAdvancingClock(true);
      ScreenConsole console(env, {});
      JOLTO_CHECK_OR_EXIT(DoorMain(env, console, {}, {3, 1}) == 0);
      std::_Exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  }

  // The whole run on a socket; what the caller was sent.
  std::string Run() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    RunOn("fd:" + std::to_string(pair[0]));
    ::close(pair[0]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(pair[1], buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    ::close(pair[1]);
    return got;
  }

  bool LastReadWritten() {
    struct stat st {};
    return ::stat(root_.File("c/RA/MSGBASE/LastRead.Bbs").c_str(), &st) == 0 &&
           st.st_mtime != 1000000;
  }

  TempDir root_;
  std::vector<std::string> assignments_;
};

TEST_F(IdleCallerTest, TheTimeLimitWarnsTwiceThenEndsTheCallNormally) {
  SetLimits(3, 0);
  const std::string got = Run();
  const size_t two = got.find("Warning less than 2 minutes remaining\r\n");
  const size_t one = got.find("Warning less than 1 minute remaining\r\n");
  const size_t out = got.find("Time Limit Exceeded\r\n");
  ASSERT_NE(two, std::string::npos) << got;
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(out, std::string::npos);
  EXPECT_LT(two, one);
  EXPECT_LT(one, out);
  EXPECT_EQ(got.find("inactivity"), std::string::npos) << "0 is no inactivity limit";
  // The caller is still there: the farewell reaches him.
  EXPECT_NE(got.find("Thank You For Using Jolto\r\n", out), std::string::npos) << got;
  EXPECT_TRUE(LastReadWritten());
}

// On a pseudo-terminal, which throws away what it holds when a program purges its output: the
// caller's own terminal shows the time running out at the menu, and the farewell after it.
TEST_F(IdleCallerTest, ThePseudoTerminalsCallerSeesTheTimeRunOutAndTheFarewell) {
  SetLimits(3, 0);
  testing::PtyScreen caller;
  ASSERT_TRUE(caller.OpenPty());
  RunOn(caller.SlavePath());
  caller.WaitFor([] { return false; }, 500);
  const std::string text = caller.Text();
  const size_t out = text.find("Time Limit Exceeded\n");
  ASSERT_NE(out, std::string::npos) << text;
  EXPECT_NE(text.find("Thank You For Using Jolto\n", out), std::string::npos) << text;
  EXPECT_TRUE(LastReadWritten());
}

TEST_F(IdleCallerTest, AnIdleCallerIsWarnedAndLoggedOffBeforeHisTimeRunsOut) {
  SetLimits(60, 120);
  const std::string got = Run();
  EXPECT_NE(got.find("\r\nYou are about to be logged off for inactivity!\r\n\r\n"),
            std::string::npos)
      << got;
  EXPECT_EQ(got.find("Warning less than"), std::string::npos);
  EXPECT_NE(got.find("Thank You For Using Jolto\r\n"), std::string::npos) << got;
  EXPECT_TRUE(LastReadWritten());
}

}  // namespace
}  // namespace jolto
