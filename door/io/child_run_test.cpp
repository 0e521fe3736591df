// Child programs: argument words, exit codes and termination types, and the failure paths.
#include "door/io/child_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/fatal_error.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;

TEST(SplitCommandTailTest, SplitsAtBlanksOnly) {
  struct Case {
    const char* tail;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {" -m BBSID.QWK /tmp/1976.JOL/*.*", {"-m", "BBSID.QWK", "/tmp/1976.JOL/*.*"}},
      {"port 1  ha\ton sz %4", {"port", "1", "ha", "on", "sz", "%4"}},
      {"a;b $(rm) 'q' \"x y\"", {"a;b", "$(rm)", "'q'", "\"x", "y\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandTail(c.tail), c.words) << c.tail;
}

class ChildRunTest : public ::testing::Test {
 protected:
  ChildRunTest() : env_(*real_), console_(out_), runner_(env_, console_) {}

  ChildOutcome Shell(ChildKind kind, const std::string& script) {
    return runner_.Run(kind, "/bin/sh", {"-c", script}, dir_.path());
  }

  std::unique_ptr<Env> real_ = NewPosixEnv();
  FaultEnv env_;
  std::ostringstream out_;
  StreamConsole console_;
  ChildRunner runner_;
  TempDir dir_;
};

TEST_F(ChildRunTest, ExitCodesAndSignalDeathsComeBackAsTheDoorKnowsThem) {
  struct Case {
    const char* script;
    int exit_code;
  } cases[] = {
      {"exit 0", 0},        {"exit 7", 7},         {"exit 255", 255},
      {"kill -INT $$", -1}, {"kill -TERM $$", -2}, {"kill -SEGV $$", -2},
  };
  for (const auto& c : cases) {
    ChildOutcome o = Shell(ChildKind::kPacker, c.script);
    EXPECT_EQ(o.RunResult, 0) << c.script;
    EXPECT_EQ(o.ExitCode, c.exit_code) << c.script;
    EXPECT_EQ(runner_.ChildExitCode(), c.exit_code) << c.script;
  }
}

TEST_F(ChildRunTest, WordsReachTheChildUnchangedInItsDirectory) {
  std::vector<std::string> words = {"*.*", "$(touch pwned)", "a;b", "`x`"};
  std::vector<std::string> args = {"-c", "printf '%s\\n' \"$@\" > words", "sh"};
  args.insert(args.end(), words.begin(), words.end());
  ChildOutcome o = runner_.Run(ChildKind::kProtocol, "/bin/sh", args, dir_.path());
  ASSERT_EQ(o.RunResult, 0);
  EXPECT_EQ(ReadText(dir_.File("words")), "*.*\n$(touch pwned)\na;b\n`x`\n");
  EXPECT_FALSE(env_.FileExists(dir_.File("pwned")));
}

TEST_F(ChildRunTest, AMissingProgramIsTheLoaderError) {
  ChildOutcome o = runner_.Run(ChildKind::kPacker, dir_.File("nozip"), {"-m"}, dir_.path());
  EXPECT_EQ(o.RunResult, kDosFileNotFound);
  EXPECT_EQ(o.ExitCode, 0);
}

TEST_F(ChildRunTest, TheShellsExitCodeIsNotTaken) {
  EXPECT_EQ(Shell(ChildKind::kShell, "exit 3").ExitCode, 0);
}

// A host that cannot make a process for the child, as fork() fails when memory is short.
class NoRoomEnv : public FaultEnv {
 public:
  using FaultEnv::FaultEnv;
  int StartChild(const ChildSpec&, std::unique_ptr<ChildProcess>*) override {
    return kDosNotEnoughMemory;
  }
};

TEST_F(ChildRunTest, NoRoomForTheChildEndsTheRunExceptForTheShell) {
  NoRoomEnv env(*real_);
  ChildRunner runner(env, console_);
  struct Case {
    ChildKind kind;
    const char* text;
  } cases[] = {
      {ChildKind::kPacker, "Unable to Swap to File Packer"},
      {ChildKind::kUnpacker, "Unable to Swap to File UnPacker"},
      {ChildKind::kProtocol, "Unable to Swap to Transfer Protocol"},
  };
  for (const auto& c : cases) {
    try {
      runner.Run(c.kind, "/bin/true", {}, "");
      ADD_FAILURE() << c.text;
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text(), c.text);
    }
  }
  ChildOutcome o = runner.Run(ChildKind::kShell, "/bin/sh", {}, "");
  EXPECT_EQ(o.RunResult, 0);
  EXPECT_EQ(out_.str(), "Unable to Swap to Dos\n");
}

}  // namespace
}  // namespace jolto
