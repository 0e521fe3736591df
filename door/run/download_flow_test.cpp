// The download flow inside one run: what a failed pack leaves for the next download.
#include "door/run/download_flow.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/testing/fault_env.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/console_server.h"
#include "door/run/start_up.h"

namespace jolto {
namespace {

using testing::TempDir;

bool Said(const std::ostringstream& out, const std::string& text) {
  return out.str().find(text) != std::string::npos;
}

// Runs in a child process of its own: it changes the environment and the current directory.
void FailedPacksThenGoodPack(const TempDir& root, const std::vector<std::string>& assignments) {
  JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments, root.path()));
  std::unique_ptr<Env> real = NewPosixEnv();
  FaultEnv env(*real);
  env.SetRealSleep(false);
  std::ostringstream out;
  StreamConsole console(out);
  DoorRun run(env, console);
  StartUp(run, {"L", "John", "Smith"});
  const PerArea<uint16_t> committed = run.state.LastReadBase;
  run.state.SendHelpFile = true;

  ArchiverProgram zip = run.archivers.Entry(kArchiveZip).pack;
  JOLTO_CHECK_OR_EXIT(zip.found());
  // One packer reports a failure, the other ends well but leaves no packet: neither moves the
  // pointers nor counts as the help file delivered, and each failure gets a second's pause.
  struct Failure {
    const char* program;
    const char* text;
  } failures[] = {
      {"/bin/false", "1:Error returned from packing program"},
      {"/bin/true", "Error in creating QWK file"},
  };
  uint16_t offered = 0;
  for (const Failure& f : failures) {
    run.archivers.MutableEntry(kArchiveZip).pack = {f.program, ArchiverTool::kZip};
    uint64_t slept = env.slept_ms();
    uint16_t exported = DownloadPacket(run);
    JOLTO_CHECK_OR_EXIT(run.state.ErrorFlag);
    JOLTO_CHECK_OR_EXIT(Said(out, f.text));
    JOLTO_CHECK_OR_EXIT(env.slept_ms() - slept == 1000);
    JOLTO_CHECK_OR_EXIT(exported > 0);
    JOLTO_CHECK_OR_EXIT(offered == 0 || exported == offered);
    offered = exported;
    JOLTO_CHECK_OR_EXIT(run.state.LastReadBase.Values() == committed.Values());
    JOLTO_CHECK_OR_EXIT(run.state.SendHelpFile);
  }

  // A sysop watching: the console's socket in the work directory is neither packed nor cleared.
  std::unique_ptr<ConsoleServer> watched = ConsoleServer::Open(
      env, run.state.WorkDir, [](LocalKey) { return true; }, console, nullptr);
  JOLTO_CHECK_OR_EXIT(watched != nullptr);
  run.archivers.MutableEntry(kArchiveZip).pack = zip;
  JOLTO_CHECK_OR_EXIT(DownloadPacket(run) == offered);
  DirEntry socket;
  JOLTO_CHECK_OR_EXIT(env.Stat(watched->path(), &socket).ok() && socket.is_special);
  JOLTO_CHECK_OR_EXIT(!run.state.ErrorFlag);
  JOLTO_CHECK_OR_EXIT(run.state.LastReadBase.Values() == run.state.LastReadNext.Values());
  JOLTO_CHECK_OR_EXIT(run.state.LastReadBase.Values() != committed.Values());
  JOLTO_CHECK_OR_EXIT(!run.state.SendHelpFile);
  JOLTO_CHECK_OR_EXIT(env.FileExists(root.File("HARBOR.QWK")));
  std::_Exit(0);
}

TEST(DownloadPacketTest, OnlyAPackerThatLeavesAPacketCommitsThePointersAndTheHelpFile) {
  TempDir root;
  std::vector<std::string> assignments = testing::MakeSampleBbs(root, "200");
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EXIT(FailedPacksThenGoodPack(root, assignments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
