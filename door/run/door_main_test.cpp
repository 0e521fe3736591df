// A whole run's ending: a fault of the door itself ends it as a fatal error does.
#include "door/run/door_main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "common/host/fault_env.h"
#include "door/run/run_test_support.h"
#include "tests/util/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// Fails as memory running out does, once the packet's files are in the work directory.
class NoMemoryForChildrenEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  Status RunChild(const ChildSpec&, ChildResult*) override { throw std::bad_alloc(); }
};

void RunOutOfMemory(const TempDir& root, const std::vector<std::string>& assignments) {
  JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments, root.path()));
  const std::string msgbase = root.File("c/RA/MSGBASE/");
  const std::vector<uint8_t> last_read = ReadBytes(msgbase + "LastRead.Bbs");
  const std::vector<uint8_t> users_jol = ReadBytes(msgbase + "Users.Jol");
  std::unique_ptr<Env> real = NewPosixEnv();
  NoMemoryForChildrenEnv env(*real);
  env.SetRealSleep(false);
  std::ostringstream out;
  StreamConsole console(out);
  int code = DoorMain(env, console, {"L", "John", "Smith"}, {3, 1});
  JOLTO_CHECK_OR_EXIT(code == 255);
  JOLTO_CHECK_OR_EXIT(out.str().find("Packing HARBOR.QWK") != std::string::npos);
  JOLTO_CHECK_OR_EXIT(out.str().find("\nstd::bad_alloc\n") != std::string::npos);
  JOLTO_CHECK_OR_EXIT(out.str().find("Thank You For Using Jolto") == std::string::npos);
  JOLTO_CHECK_OR_EXIT(std::filesystem::is_empty(root.File("c/RA/TEMP")));
  JOLTO_CHECK_OR_EXIT(ReadBytes(msgbase + "LastRead.Bbs") == last_read);
  JOLTO_CHECK_OR_EXIT(ReadBytes(msgbase + "Users.Jol") == users_jol);
  std::_Exit(0);
}

TEST(DoorMainTest, AFaultOfTheDoorEndsWith255RemovesTheWorkDirAndWritesNothingBack) {
  TempDir root;
  std::vector<std::string> assignments = testing::MakeSampleBbs(root, "50");
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EXIT(RunOutOfMemory(root, assignments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
