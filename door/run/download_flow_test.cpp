// The download flow inside one run: what a failed pack leaves for the next download; the
// caller's protocol slot; the time a packet takes and what a send commits.
#include "door/run/download_flow.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/testing/bbs_test_support.h"
#include "common/testing/fault_env.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/console_server.h"
#include "door/line/open_caller_line.h"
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
    const DownloadResult download = DownloadPacket(run);
    const uint16_t exported = download.exported;
    JOLTO_CHECK_OR_EXIT(download.outcome == DownloadOutcome::kFailed);
    JOLTO_CHECK_OR_EXIT(Said(out, f.text));
    JOLTO_CHECK_OR_EXIT(env.slept_ms() - slept == 1000);
    JOLTO_CHECK_OR_EXIT(exported > 0);
    JOLTO_CHECK_OR_EXIT(offered == 0 || exported == offered);
    offered = exported;
    JOLTO_CHECK_OR_EXIT(run.state.LastReadBase.Values() == committed.Values());
    JOLTO_CHECK_OR_EXIT(run.state.SendHelpFile);
  }

  // A sysop watching: the console's socket in the work directory is neither packed nor cleared.
  std::unique_ptr<ConsoleServer> watched;
  JOLTO_CHECK_OR_EXIT(ConsoleServer::Open(
                          env, run.state.WorkDir, [](LocalKey) { return true; }, console, &watched)
                          .ok());
  run.archivers.MutableEntry(kArchiveZip).pack = zip;
  const DownloadResult good = DownloadPacket(run);
  JOLTO_CHECK_OR_EXIT(good.exported == offered);
  DirEntry socket;
  JOLTO_CHECK_OR_EXIT(env.Stat(watched->path(), &socket).ok() && socket.is_special);
  JOLTO_CHECK_OR_EXIT(good.outcome == DownloadOutcome::kDelivered);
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

TEST(ProtocolSlotTest, TheFirstActiveSlotWithTheLetterElseSlotTenAndOnlyAnExistingProgram) {
  std::unique_ptr<Env> env = NewPosixEnv();
  ConfigRecord config;
  for (ProtocolEntry& slot : config.Protocols) {
    slot = ProtocolEntry{};
    slot.ProgramPath = "/bin/true";
  }
  auto set = [&](int n, char letter, bool active, const char* program = "/bin/true") {
    ProtocolEntry& slot = config.Protocols[static_cast<size_t>(n - 1)];
    slot.ChoiceChar = letter;
    slot.Active = active;
    slot.ProgramPath = program;
  };
  set(2, 'Z', false);
  set(4, 'z', true);
  set(6, 'Z', true);
  set(5, 'X', true, "/nonexistent/dsz");
  set(7, 'X', true);
  set(9, 'Q', true);
  set(10, 'M', true);
  struct Case {
    char letter;
    int slot;
    bool usable;
  } cases[] = {
      {'Z', 4, true},    // slot 2 is inactive; letter case aside
      {'x', 5, false},   // the first match counts even when its program is missing
      {'M', 10, true},   // found in the last slot
      {' ', 10, false},  // never chosen
      {'Y', 10, false},  // no slot has it
  };
  for (const Case& c : cases) {
    int slot = 0;
    const ProtocolEntry* found = UsableProtocol(*env, config, c.letter, &slot);
    EXPECT_EQ(slot, c.slot) << c.letter;
    EXPECT_EQ(found != nullptr, c.usable) << c.letter;
  }
  // Slot 10 is looked at only when nothing earlier matched, and must itself be active.
  set(10, 'M', false);
  int slot = 0;
  EXPECT_EQ(UsableProtocol(*env, config, 'M', &slot), nullptr);
  EXPECT_EQ(slot, 10);
}

TEST(TransferEstimateTest, NineTenthsOfTheCharacterRate) {
  struct Case {
    int64_t size;
    uint32_t baud;
    int64_t secs;
  } cases[] = {
      {45000, 2400, 208},  // 50000 div 240
      {10000, 14400, 7},   // 11111 div 1440
      {0, 2400, 0},
      // Past 21 MB the size times 100 no longer fits 32 bits; the estimate must not wrap.
      {30000000, 2400, 138888},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimatedTransferSecs(c.size, c.baud), c.secs) << c.size << " at " << c.baud;
  }
  EXPECT_EQ(EstimatedTransferSecs(45000, 9), std::nullopt) << "no character rate";
}

// Runs in a child process of its own: it changes the environment and the current directory.
// The caller is on a socket whose far end a thread reads.
void SendsOnlyWhatFitsTheCallersTime(const TempDir& root,
                                     const std::vector<std::string>& assignments) {
  JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments, root.path()));
  std::unique_ptr<Env> real = NewPosixEnv();
  FaultEnv env(*real);
  env.SetRealSleep(false);
  env.SetNow(LocalTime{.year = 2024, .month = 3, .day = 9, .hour = 14});
  std::ostringstream out;
  StreamConsole console(out);
  DoorRun run(env, console);
  StartUp(run, {"L", "John", "Smith"});

  int pair[2];
  JOLTO_CHECK_OR_EXIT(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
  JOLTO_CHECK_OR_EXIT(::setenv("JOLTO_COM1", ("fd:" + std::to_string(pair[0])).c_str(), 1) == 0);
  testing::RecordingSink notices;
  run.line = OpenCallerLine(env, notices, 1);
  run.line->ComInit();
  run.io.SetLine(run.line.get());
  run.state.RemotePort = 1;
  // No Enter to wait for: the pause rule's second stands in.
  run.state.AutoMode = true;
  std::mutex mutex;
  std::string caller;
  std::thread far([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pair[1], buf, sizeof buf)) > 0) {
      std::lock_guard<std::mutex> lock(mutex);
      caller.append(buf, static_cast<size_t>(n));
    }
  });
  auto heard = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    std::string all;
    all.swap(caller);
    return all;
  };

  run.state.LastReadNext = run.state.LastReadBase;
  run.state.LastReadNext[1] = static_cast<uint16_t>(run.state.LastReadBase[1] + 5);
  const PerArea<uint16_t> committed = run.state.LastReadBase;
  const std::string log = root.File("c/RA/RA.LOG");
  struct Case {
    size_t size;
    uint32_t baud;
    int64_t time_left;
    const char* program;  // the protocol; none when nothing may run
    const char* said;
  } cases[] = {
      {45000, 2400, 208, nullptr, "Insufficient time for Transfer\r\n"},
      {45000, 2400, 209, "/bin/false",
       "Estimated Transfer time: 3 Minutes\r\nBegin Test Transfer Now\r\n"
       "Ready to send: HARBOR.QWK\r\n\r\nFile Transfer of QWK packet has failed\r\n\r\n"
       "1:Error returned from protocol program\r\n\r\n\x07"},
      {10000, 14400, 7, nullptr, "Insufficient time for Transfer\r\n"},
      // A telnet front end's 115200: 11520 characters a second, so 1 MB takes 96 seconds.
      {1000000, 115200, 96, nullptr, "Insufficient time for Transfer\r\n"},
      // The pointers are committed from here on.
      {10000, 14400, 8, "/bin/true", "Estimated Transfer time: 0 Minutes\r\n"},
      {1000000, 115200, 97, "/bin/true", "Estimated Transfer time: 2 Minutes\r\n"},
  };
  for (const Case& c : cases) {
    testing::WriteText(run.state.WorkDir + "HARBOR.QWK", std::string(c.size, 'q'));
    run.state.CallerBaud = c.baud;
    run.state.LimitStartSecs = run.io.SecondsNow();
    run.state.TimeLimitSecs = c.time_left;
    run.state.SendHelpFile = true;
    ProtocolEntry slot;
    slot.Name = "Test";
    slot.ProgramPath = c.program != nullptr ? c.program : "/nonexistent";
    slot.SendCommand = "%4";
    const uint64_t slept = env.slept_ms();
    const bool delivered = SendPacket(run, slot, 5);
    const bool sent = c.program != nullptr && std::string(c.program) == "/bin/true";
    // What the caller heard, once it has all come.
    std::string said;
    const uint64_t deadline = real->MonotonicMs() + 30000;
    while (said.find(c.said) == std::string::npos && real->MonotonicMs() < deadline) {
      said += heard();
      ::usleep(1000);
    }
    JOLTO_CHECK_OR_EXIT(said.find(c.said) != std::string::npos);
    JOLTO_CHECK_OR_EXIT(delivered == sent);
    JOLTO_CHECK_OR_EXIT(run.state.SendHelpFile != sent);
    JOLTO_CHECK_OR_EXIT((run.state.LastReadBase.Values() == committed.Values()) != sent);
    if (c.program == nullptr) {
      JOLTO_CHECK_OR_EXIT(said.find("Begin ") == std::string::npos);
      JOLTO_CHECK_OR_EXIT(env.slept_ms() - slept == 1000);
    }
  }
  JOLTO_CHECK_OR_EXIT(testing::ReadText(log).find("Jolto sent 5 Msgs") != std::string::npos);
  ::shutdown(pair[1], SHUT_RDWR);
  far.join();
  std::_Exit(0);
}

TEST(SendPacketTest, TheEstimateDecidesAndOnlyASuccessfulProtocolCommits) {
  TempDir root;
  std::vector<std::string> assignments = testing::MakeSampleBbs(root, "20", {"--remote"});
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EXIT(SendsOnlyWhatFitsTheCallersTime(root, assignments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
