// The common run procedure around archivers and protocols: the local screen given to the child
// and put back, and the caller's checks kept while a protocol owns the line, without a word to
// it until the protocol has ended.
#include "door/io/run_procedure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/testing/temp_dir.h"
#include "door/io/caller_test_fixture.h"

namespace jolto::testing {
namespace {

class RunProcedureTest : public CallerFixture {
 protected:
  RunProcedureTest() {
    runner.SetOutputSink([this](std::string_view bytes) {
      console.ShowChildOutput(bytes);
      during = Rows();
    });
  }
  std::string Rows() {
    std::string text;
    for (int row = 1; row <= 23; ++row) text += console.screen().RowText(row) + "\n";
    return text;
  }

  TempDir dir;
  ChildRunner runner{env, notices};
  std::string during;
};

TEST_F(RunProcedureTest, TheChildHasTheClearedWindowAndTheScreenComesBackAfterIt) {
  Connect();
  io.SendLine("Packing HARBOR.QWK");
  const std::string before = Rows();
  for (bool protocol : {false, true}) {
    SCOPED_TRACE(protocol ? "protocol" : "archiver");
    during.clear();
    const std::vector<std::string> args = {"-c", "echo working >&2"};
    const ChildResult outcome =
        protocol ? RunTransfer(io, runner, "/bin/sh", args, dir.path(), TransferDirection::kSend)
                 : RunArchiver(io, runner, ChildKind::kPacker, "/bin/sh", args, dir.path());
    EXPECT_EQ(outcome.run_result, 0);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(during.find("working"), std::string::npos);
    EXPECT_EQ(during.find("Packing"), std::string::npos) << during;
    EXPECT_EQ(Rows(), before);
  }
}

TEST_F(RunProcedureTest, KeysTypedLocallyWhileAnArchiverRunsWaitForTheDoor) {
  // The sysop at the local console types his next menu choice while the packet is packed.
  console.TypeAt(env.MonotonicMs() + 1, LocalKey{'Q', 0});
  const ChildResult outcome =
      RunArchiver(io, runner, ChildKind::kPacker, "/bin/sh", {"-c", "sleep 0.5"}, dir.path());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(console.QueuedKeys(), 0u) << "the key came while the archiver ran";
  uint8_t key = 0;
  ASSERT_TRUE(io.GetKey(&key));
  EXPECT_EQ(key, 'Q');
}

TEST_F(RunProcedureTest, TimeRunningOutEndsAProtocolAndIsSaidOnlyOnceItHasEnded) {
  Connect();
  env.SetAdvancingClock(true);
  state.TimeLimitSecs = 5;
  state.LimitStartSecs = io.SecondsNow();
  // The warning given before: a word to the line while the protocol runs would be one into its
  // stream.
  io.CheckTime();
  ASSERT_NE(Take("Warning less than 1 minute remaining\r\n"), "");
  const ChildResult outcome = RunTransfer(io, runner, "/bin/sh", {"-c", "sleep 60"}, dir.path(),
                                          TransferDirection::kReceive);
  EXPECT_TRUE(outcome.caller_lost);
  EXPECT_NE(outcome.exit_code, 0);
  EXPECT_FALSE(state.OnlineFlag);
  EXPECT_EQ(Take("Time Limit Exceeded\r\n"), "Time Limit Exceeded\r\n");
}

// A receiver cut off at the upload limit leaves the caller's program sending: a frame of it that
// comes most of a second after the door's receiver has ended is dropped, not taken as keys.
TEST_F(RunProcedureTest, TheLateFramesOfACutUploadAreNoKeys) {
  Connect();
  env.vars["JOLTO_MAX_UPLOAD_KB"] = "64";
  ChildRunner limited(env, notices);
  const std::string ended = dir.File("ended");
  std::optional<uint64_t> frame_at;
  bool sent = false;
  env.before_poll = [&](int timeout_ms) {
    const uint64_t now = env.MonotonicMs();
    if (!frame_at) {
      if (std::filesystem::exists(ended)) frame_at = now + 700;
      return;
    }
    if (sent || now + static_cast<uint64_t>(timeout_ms) < *frame_at) return;
    env.SkipMs(*frame_at - now);
    caller.Send(
        "**\x18"
        "B0A00000000b1c5\r\nud");
    sent = true;
  };
  const ChildResult outcome =
      RunTransfer(io, limited, "/bin/sh", {"-c", "head -c 100000 /dev/zero >HARBOR.REP; : >ended"},
                  dir.path(), TransferDirection::kReceive);
  EXPECT_TRUE(outcome.size_limit_hit);
  io.PauseMs(2000);
  env.before_poll = nullptr;
  EXPECT_TRUE(sent);
  uint8_t key = 0;
  EXPECT_FALSE(io.GetKey(&key)) << "a key " << static_cast<int>(key);
}

}  // namespace
}  // namespace jolto::testing
