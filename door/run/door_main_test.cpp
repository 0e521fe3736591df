// A whole run's ending: a fault of the door itself ends it as a fatal error does, and a work
// directory that will not empty is said at shutdown.
#include "door/run/door_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "common/testing/fault_env.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Searches the whole output, wherever the text stands; a text with its own line ends, such as
// "\nstd::bad_alloc\n", matches only as a full line.
bool Said(const std::ostringstream& out, const std::string& text) {
  return out.str().find(text) != std::string::npos;
}

// Fails as memory running out does, once the packet's files are in the work directory.
class NoMemoryForChildrenEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  // std::bad_alloc is not a FatalErrorException, so it reaches DoorMain's handler for
  // std::exception, which shows what().
  int StartChild(const ChildSpec&, std::unique_ptr<ChildProcess>*) override {
    throw std::bad_alloc();
  }
};

// The packer is nowhere to be found, so the packet's files stay for the work directory's
// clean-up.
class NoPackerEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  int StartChild(const ChildSpec&, std::unique_ptr<ChildProcess>*) override {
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
    // Both files are read before the run, so the bytes can be compared once the door has ended.
    const std::vector<uint8_t> last_read = ReadBytes(MsgBase() + "LastRead.Bbs");
    const std::vector<uint8_t> users_jol = ReadBytes(MsgBase() + "Users.Jol");
    std::unique_ptr<Env> real = NewPosixEnv();
    NoMemoryForChildrenEnv env(*real);
    env.SetRealSleep(false);
    std::ostringstream out;
    StreamConsole console(out);
    JOLTO_CHECK_OR_EXIT(DoorMain(env, console, {"L", "John", "Smith"}, {3, 1}) == 255);
    // This line comes from PackPacket, so it shows that the fault struck after the packet was
    // built and not during start-up.
    JOLTO_CHECK_OR_EXIT(Said(out, "Packing HARBOR.QWK"));
    JOLTO_CHECK_OR_EXIT(Said(out, "\nstd::bad_alloc\n"));
    JOLTO_CHECK_OR_EXIT(!Said(out, "Thank You For Using Jolto"));
    JOLTO_CHECK_OR_EXIT(std::filesystem::is_empty(root_.File("c/RA/TEMP")));
    JOLTO_CHECK_OR_EXIT(ReadBytes(MsgBase() + "LastRead.Bbs") == last_read);
    JOLTO_CHECK_OR_EXIT(ReadBytes(MsgBase() + "Users.Jol") == users_jol);
    // Ends the forked copy of the test at once, without destructors or exit handlers; the status 0
    // is what EXPECT_EXIT waits for.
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
    // With DOOR.ID refusing to go, the work directory is not empty at shutdown and cannot be
    // removed.
    env.Fail(FileOp::kRemove, "DOOR.ID", kDosAccessDenied, -1);
    std::ostringstream out;
    StreamConsole console(out);
    // A failed packing only sets ErrorFlag and throws nothing, so the run still goes through
    // ShutDown and returns 0, unlike the fault above.
    JOLTO_CHECK_OR_EXIT(DoorMain(env, console, {"L", "John", "Smith"}, {3, 1}) == 0);
    JOLTO_CHECK_OR_EXIT(Said(out, "2:Error packing QWK file"));
    JOLTO_CHECK_OR_EXIT(Said(out, "\nUnknown error\nUnable to remove work dir\n"));
    JOLTO_CHECK_OR_EXIT(Said(out, "Thank You For Using Jolto"));
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
