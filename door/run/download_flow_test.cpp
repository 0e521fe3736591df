// The download flow inside one run: what a failed pack leaves for the next download.
#include "door/run/download_flow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/host/fault_env.h"
#include "door/run/start_up.h"
#include "tests/util/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;

// The sample BBS's environment lines ("JOLTO_DRIVE_C=...", "RA=...").
std::vector<std::string> MakeSampleBbs(const TempDir& root) {
  std::string program = std::string(JOLTO_BIN_DIR) + "/jolto-mkbbs";
  std::string out_path = root.File("mkbbs.out");
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    std::string dir = root.File("c");
    char messages[] = "--messages";
    char count[] = "200";
    char* argv[] = {program.data(), dir.data(), messages, count, nullptr};
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::vector<std::string> assignments;
  std::istringstream lines(ReadText(out_path));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("export ", 0) != 0) continue;
    std::string a = line.substr(7);
    std::erase(a, '\'');
    assignments.push_back(a);
  }
  return assignments;
}

#define CHECK_OR_EXIT(cond)                        \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "failed: %s\n", #cond); \
      std::_Exit(1);                               \
    }                                              \
  } while (false)

// Runs in a child process of its own: it changes the environment and the current directory.
void FailedPackThenGoodPack(const TempDir& root, const std::vector<std::string>& assignments) {
  for (const std::string& a : assignments) {
    size_t eq = a.find('=');
    ::setenv(a.substr(0, eq).c_str(), a.substr(eq + 1).c_str(), 1);
  }
  CHECK_OR_EXIT(::chdir(root.path().c_str()) == 0);
  std::unique_ptr<Env> real = NewPosixEnv();
  FaultEnv env(*real);
  env.SetRealSleep(false);
  std::ostringstream out;
  StreamConsole console(out);
  DoorRun run(env, console);
  StartUp(run, {"L", "John", "Smith"});
  const PerArea<uint16_t> committed = run.state.LastReadBase;

  ArchiverProgram zip = run.archivers.Entry(kArchiveZip).pack;
  CHECK_OR_EXIT(zip.found());
  run.archivers.MutableEntry(kArchiveZip).pack = {"/bin/false", ArchiverTool::kZip};
  DownloadPacket(run);
  CHECK_OR_EXIT(run.state.ErrorFlag);
  CHECK_OR_EXIT(out.str().find("1:Error returned from packing program") != std::string::npos);
  const uint16_t offered = run.state.ExportedCount;
  CHECK_OR_EXIT(offered > 0);
  CHECK_OR_EXIT(run.state.LastReadBase.Values() == committed.Values());

  run.archivers.MutableEntry(kArchiveZip).pack = zip;
  DownloadPacket(run);
  CHECK_OR_EXIT(!run.state.ErrorFlag);
  CHECK_OR_EXIT(run.state.ExportedCount == offered);
  CHECK_OR_EXIT(run.state.LastReadBase.Values() == run.state.LastReadNext.Values());
  CHECK_OR_EXIT(run.state.LastReadBase.Values() != committed.Values());
  CHECK_OR_EXIT(env.FileExists(root.File("HARBOR.QWK")));
  std::_Exit(0);
}

TEST(DownloadPacketTest, AFailedPackOffersTheSameMessagesToTheNextDownload) {
  TempDir root;
  std::vector<std::string> assignments = MakeSampleBbs(root);
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EXIT(FailedPackThenGoodPack(root, assignments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
