// Child programs: argument words, exit codes and termination types, output to the console's
// sink, the upload size limit, the failure paths, and real lrzsz transfers relayed between the
// protocol front end and a caller on a pseudo-terminal or a telnet socket.
#include "door/io/child_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/config_file.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/host/signals.h"
#include "common/testing/bbs_test_support.h"
#include "common/testing/program.h"
#include "common/testing/temp_dir.h"
#include "door/io/transfer_test_fixture.h"
#include "door/line/line_test_fixture.h"

namespace jolto {
namespace {

using testing::CallerProgram;
using testing::CallerTerminal;
using testing::PacketBytes;
using testing::PtyBridgedProgram;
using testing::PtyPair;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

const std::string kFrontEnd = JOLTO_BIN_DIR "/dsz";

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
  // The door's main ignores SIGPIPE, so a protocol gone away is a failed write, as here.
  ChildRunTest() { IgnoreBrokenPipes(); }

  // A runner made now, so it reads the environment as the test has set it.
  std::unique_ptr<ChildRunner> NewRunner() {
    return std::make_unique<ChildRunner>(env_, notices_,
                                         [this](std::string_view bytes) { output_.append(bytes); });
  }

  ChildResult Shell(const std::string& script) {
    return runner_->Run(ChildKind::kPacker, "/bin/sh", {"-c", script}, dir_.path());
  }

  std::unique_ptr<Env> real_ = NewPosixEnv();
  testing::VarEnv env_{*real_};
  testing::RecordingSink notices_;
  std::string output_;
  TempDir dir_;
  std::unique_ptr<ChildRunner> runner_ = NewRunner();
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
    ChildResult o = Shell(c.script);
    EXPECT_EQ(o.run_result, 0) << c.script;
    EXPECT_EQ(o.exit_code, c.exit_code) << c.script;
  }
}

TEST_F(ChildRunTest, WordsReachTheChildUnchangedInItsDirectory) {
  std::vector<std::string> words = {"*.*", "$(touch pwned)", "a;b", "`x`"};
  std::vector<std::string> args = {"-c", "printf '%s\\n' \"$@\" > words", "sh"};
  args.insert(args.end(), words.begin(), words.end());
  ChildResult o = runner_->Run(ChildKind::kPacker, "/bin/sh", args, dir_.path());
  ASSERT_EQ(o.run_result, 0);
  EXPECT_EQ(ReadText(dir_.File("words")), "*.*\n$(touch pwned)\na;b\n`x`\n");
  EXPECT_FALSE(env_.FileExists(dir_.File("pwned")));
}

TEST_F(ChildRunTest, AMissingProgramIsTheLoaderError) {
  ChildResult o = runner_->Run(ChildKind::kPacker, dir_.File("nozip"), {"-m"}, dir_.path());
  EXPECT_EQ(o.run_result, kDosFileNotFound);
  EXPECT_EQ(o.exit_code, 0);
}

// The door's standard output may be the caller's line: an archiver's chatter must reach the
// console's child window and nothing else.
TEST_F(ChildRunTest, ArchiverOutputReachesTheSinkAndNeverTheDoorsOwnOutput) {
  WriteText(dir_.File("MESSAGES.DAT"), std::string(3000, 'm'));
  std::string leaked_path = dir_.File("leaked");
  int leaked = ::open(leaked_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(leaked, 0);
  std::fflush(nullptr);
  int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(leaked, 1);
  ::dup2(leaked, 2);
  ChildResult zip = runner_->Run(ChildKind::kPacker, "/usr/bin/zip",
                                 {"-j", "-m", "BBSID.QWK", "MESSAGES.DAT"}, dir_.path());
  ChildResult sh = Shell("echo to-out; echo to-err >&2; echo again");
  std::fflush(nullptr);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  ::close(leaked);
  EXPECT_EQ(zip.exit_code, 0);
  EXPECT_EQ(sh.exit_code, 0);
  EXPECT_NE(output_.find("adding: MESSAGES.DAT"), std::string::npos) << output_;
  EXPECT_NE(output_.find("to-out\nto-err\nagain\n"), std::string::npos) << output_;
  EXPECT_EQ(ReadText(leaked_path), "");
}

TEST_F(ChildRunTest, TheUploadLimitComesFromTheEnvironmentInKilobytes) {
  struct Case {
    const char* value;
    uint64_t bytes;
    bool noticed;
  } cases[] = {
      {"", 16384 * 1024, false},
      {"64", 64 * 1024, false},
      {"0", 16384 * 1024, true},
      {"-5", 16384 * 1024, true},
      {"12k", 16384 * 1024, true},
      {" 64", 16384 * 1024, true},
      {"99999999999999999999", 16384 * 1024, true},
  };
  for (const auto& c : cases) {
    env_.vars["JOLTO_MAX_UPLOAD_KB"] = c.value;
    testing::RecordingSink notices;
    EXPECT_EQ(UploadSizeLimit(env_, notices), c.bytes) << c.value;
    ASSERT_EQ(notices.notices.size(), c.noticed ? 1u : 0u) << c.value;
    if (c.noticed) {
      EXPECT_EQ(notices.notices[0], "JOLTO_MAX_UPLOAD_KB: \"" + std::string(c.value) +
                                        "\" is not a size in KB; 16384 is used");
    }
  }
}

TEST_F(ChildRunTest, AnUnpackerStoppedByTheUploadLimitFails) {
  WriteText(dir_.File("BBSID.MSG"), PacketBytes(10000, false));
  WriteText(dir_.File("SMALL.MSG"), PacketBytes(2000, false));
  ASSERT_EQ(Shell("zip -q -0 in.rep BBSID.MSG SMALL.MSG && rm BBSID.MSG SMALL.MSG").exit_code, 0);
  env_.vars["JOLTO_MAX_UPLOAD_KB"] = "4";
  runner_ = NewRunner();
  ArchiverProgram unzip{"/usr/bin/unzip", ArchiverTool::kUnzip};
  std::string archive = dir_.File("in.rep");
  ChildResult small =
      runner_->Run(ChildKind::kUnpacker, unzip.path,
                   UnpackArgs(unzip, archive, {"SMALL.MSG"}, dir_.path()), dir_.path());
  EXPECT_EQ(small.exit_code, 0);
  EXPECT_FALSE(small.size_limit_hit);
  ChildResult big =
      runner_->Run(ChildKind::kUnpacker, unzip.path,
                   UnpackArgs(unzip, archive, {"BBSID.MSG"}, dir_.path()), dir_.path());
  EXPECT_TRUE(big.size_limit_hit);
  EXPECT_NE(big.exit_code, 0);
}

// A host that cannot make a process for the child, as fork() fails when memory is short.
class NoRoomEnv : public testing::VarEnv {
 public:
  using VarEnv::VarEnv;
  int StartChild(const ChildLaunch&, std::unique_ptr<ChildProcess>*) override {
    return kDosNotEnoughMemory;
  }
};

TEST_F(ChildRunTest, NoRoomForTheChildEndsTheRun) {
  NoRoomEnv env(*real_);
  ChildRunner runner(env, notices_);
  PtyPair pty;
  std::unique_ptr<CallerLine> line = testing::OpenCom1(env, pty.slave_path);
  struct Case {
    std::function<void()> run;
    const char* text;
  } cases[] = {
      {[&] { runner.Run(ChildKind::kPacker, "/bin/true", {}, ""); },
       "Unable to Swap to File Packer"},
      {[&] { runner.Run(ChildKind::kUnpacker, "/bin/true", {}, ""); },
       "Unable to Swap to File UnPacker"},
      {[&] { runner.RunProtocol("/bin/true", {}, "", *line, TransferDirection::kSend); },
       "Unable to Swap to Transfer Protocol"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::FatalText(c.run), c.text);
}

// The words of a default slot's command line, as the door runs the front end with them.
std::vector<std::string> SlotWords(size_t slot, bool send, const std::string& file) {
  const ProtocolEntry entry = ConfigRecord::DefaultProtocols()[slot - 1];
  return SplitCommandTail(
      ExpandTemplate(send ? entry.SendCommand : entry.RecvCommand, file, 1, 38400, 0));
}

// The caller's program for a default slot.
struct CallerSide {
  std::string program;
  std::vector<std::string> args;
};
CallerSide CallerReceiving(size_t slot) {
  switch (slot) {
    case 1:
      return {"rz", {}};
    case 2:
      return {"rb", {}};
    default:
      return {"rx", {"BBSID.QWK"}};
  }
}
CallerSide CallerSending(size_t slot, const std::vector<std::string>& files) {
  CallerSide side = slot == 1   ? CallerSide{"sz", {}}
                    : slot == 2 ? CallerSide{"sb", {"-k"}}
                    : slot == 3 ? CallerSide{"sx", {"-k"}}
                                : CallerSide{"sx", {}};
  side.args.insert(side.args.end(), files.begin(), files.end());
  return side;
}

// Xmodem carries no length: the receiver keeps the last block whole, padded with ^Z.
void ExpectSameFile(const std::string& got, const std::string& sent, bool padded) {
  if (!padded) {
    EXPECT_TRUE(got == sent) << "received " << got.size() << " bytes of " << sent.size();
    return;
  }
  ASSERT_GE(got.size(), sent.size());
  EXPECT_LT(got.size() - sent.size(), 1024u);
  EXPECT_TRUE(got.compare(0, sent.size(), sent) == 0);
  EXPECT_EQ(got.substr(sent.size()), std::string(got.size() - sent.size(), '\x1a'));
}

class RelayTest : public ChildRunTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(caller_);
  }

  // A pseudo-terminal line, its master the caller's end.
  std::unique_ptr<CallerLine> PtyLine() { return testing::OpenCom1(env_, pty_.slave_path); }

  ChildResult Send(CallerLine& line, size_t slot, const ChildWatch& watch = {}) {
    return runner_->RunProtocol(kFrontEnd, SlotWords(slot, true, "BBSID.QWK"), work_, line,
                                TransferDirection::kSend, watch);
  }
  ChildResult Receive(CallerLine& line, size_t slot, const ChildWatch& watch = {}) {
    return runner_->RunProtocol(kFrontEnd, SlotWords(slot, false, "BBSID.REP"), work_, line,
                                TransferDirection::kReceive, watch);
  }

  // A transfer cut short leaves bytes in flight both ways: the door's cancel on its way to the
  // caller, the caller's frames on their way in. The door's upload drops the late ones before its
  // menu reads keys; between two transfers of one test both ways are dropped, so the next caller
  // program never reads the last one's cancel.
  void ForgetCutTransfer(CallerLine& line) {
    for (int i = 0; i < 100 && !line.ComOutputEmpty(); ++i) {
      line.Service();
      env_.SleepMs(10);
    }
    char scrap[4096];
    while (::read(pty_.master, scrap, sizeof scrap) > 0) {
    }
    line.ComPurgeInput();
  }

  // The end of what the caller's program said, for a failure's message.
  std::string CallerLog() {
    std::string log = ReadText(caller_ + "caller.log");
    return log.size() > 400 ? log.substr(log.size() - 400) : log;
  }

  PtyPair pty_;
  std::string work_ = dir_.File("work/");
  std::string caller_ = dir_.File("caller/");
};

TEST_F(RelayTest, PacketsReachTheCallerByteForByteWithEveryDefaultSlot) {
  std::unique_ptr<CallerLine> line = PtyLine();
  struct Case {
    size_t slot;
    size_t size;
    bool rich;
  } cases[] = {
      {1, 400000, false}, {1, 150000, true}, {2, 60000, true}, {3, 30000, true}, {4, 10000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + ", " + std::to_string(c.size) + " bytes");
    std::string packet = PacketBytes(c.size, c.rich, static_cast<uint32_t>(c.size));
    WriteText(work_ + "BBSID.QWK", packet);
    std::filesystem::remove(caller_ + "BBSID.QWK");
    CallerSide side = CallerReceiving(c.slot);
    CallerProgram caller(env_, side.program, side.args, caller_);
    CallerTerminal terminal(pty_.master, caller, false);
    output_.clear();
    ChildResult o = Send(*line, c.slot);
    EXPECT_EQ(o.run_result, 0);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_FALSE(o.caller_lost);
    EXPECT_EQ(caller.Wait(), 0) << CallerLog();
    ExpectSameFile(ReadText(caller_ + "BBSID.QWK"), packet, c.slot >= 3);
    // The protocol's progress lines are the console's.
    EXPECT_NE(output_, "");
  }
}

TEST_F(RelayTest, RepliesArriveByteForByteWithEveryDefaultSlot) {
  std::unique_ptr<CallerLine> line = PtyLine();
  struct Case {
    size_t slot;
    std::string sent_as;  // what the caller's reader named it
  } cases[] = {{1, "bbsid.rep"}, {2, "BBSID.REP"}, {3, "reply.rep"}, {4, "reply.rep"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    std::string reply = PacketBytes(50000, true, static_cast<uint32_t>(c.slot));
    WriteText(caller_ + c.sent_as, reply);
    CallerSide side = CallerSending(c.slot, {c.sent_as});
    CallerProgram caller(env_, side.program, side.args, caller_);
    CallerTerminal terminal(pty_.master, caller, false);
    ChildResult o = Receive(*line, c.slot);
    EXPECT_EQ(o.run_result, 0);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_FALSE(o.size_limit_hit);
    EXPECT_EQ(caller.Wait(), 0) << CallerLog();
    std::string found = FindExtractedMember(env_, work_, "BBSID.REP");
    ASSERT_NE(found, "");
    ExpectSameFile(ReadText(found), reply, c.slot >= 3);
    ClearDirectory(env_, work_);
  }
}

// A program that writes much and ends at once still has all of it delivered, however slowly the
// caller takes it.
TEST_F(RelayTest, EverythingAProtocolWroteBeforeItEndedReachesTheCaller) {
  std::unique_ptr<CallerLine> line = PtyLine();
  const std::string packet = PacketBytes(1000000, true);
  WriteText(work_ + "BBSID.QWK", packet);
  CallerProgram caller(env_, "sh", {"-c", "head -c " + std::to_string(packet.size()) + " > got"},
                       caller_);
  CallerTerminal terminal(pty_.master, caller, false);
  ChildResult o =
      runner_->RunProtocol("/bin/cat", {"BBSID.QWK"}, work_, *line, TransferDirection::kSend);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(caller.Wait(), 0);
  EXPECT_TRUE(ReadText(caller_ + "got") == packet);
}

// Readers send the name in lower case, and a caller may send more than the reply packet: the
// packet is found whatever its case, and the rest goes with the work directory.
TEST_F(RelayTest, TheReplyPacketIsFoundAmongWhateverElseTheCallerSent) {
  std::unique_ptr<CallerLine> line = PtyLine();
  WriteText(caller_ + "notes.txt", "not a reply");
  WriteText(caller_ + "bbsid.rep", "the reply");
  CallerProgram caller(env_, "sz", {"notes.txt", "bbsid.rep"}, caller_);
  CallerTerminal terminal(pty_.master, caller, false);
  ChildResult o = Receive(*line, 1);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(caller.Wait(), 0) << CallerLog();
  EXPECT_EQ(FindExtractedMember(env_, work_, "BBSID.REP"), work_ + "bbsid.rep");
  EXPECT_EQ(FindExtractedMember(env_, work_, "BBSID.MSG"), "");
  ClearDirectory(env_, work_);
  EXPECT_FALSE(env_.FileExists(work_ + "notes.txt"));
  EXPECT_FALSE(env_.FileExists(work_ + "bbsid.rep"));
}

TEST_F(RelayTest, ATelnetLineCarriesEveryByteBothWays) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::unique_ptr<CallerLine> line =
      testing::OpenCom1(env_, "fd:" + std::to_string(sv[0]) + ",telnet");
  std::string packet = PacketBytes(200000, true, 7);
  WriteText(work_ + "BBSID.QWK", packet);
  {
    CallerProgram caller(env_, "rz", {}, caller_);
    CallerTerminal terminal(sv[1], caller, true);
    ChildResult o = Send(*line, 1);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(caller.Wait(), 0) << CallerLog();
  }
  EXPECT_TRUE(ReadText(caller_ + "BBSID.QWK") == packet);

  std::string reply = PacketBytes(120000, true, 8);
  WriteText(caller_ + "BBSID.REP", reply);
  {
    CallerProgram caller(env_, "sz", {"BBSID.REP"}, caller_);
    CallerTerminal terminal(sv[1], caller, true);
    ChildResult o = Receive(*line, 1);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(caller.Wait(), 0) << CallerLog();
  }
  EXPECT_TRUE(ReadText(work_ + "BBSID.REP") == reply);
  line.reset();
  ::close(sv[0]);
  ::close(sv[1]);
}

// Watch items that are always ready, so the watch is asked after every wait of the relay.
class AlwaysReady {
 public:
  AlwaysReady() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    EXPECT_EQ(::write(fds_[1], "x", 1), 1);
  }
  ~AlwaysReady() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Add(std::vector<PollItem>* items) const {
    items->push_back(PollItem{.fd = fds_[0], .want_read = true});
  }

 private:
  int fds_[2];
};

off_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(RelayTest, CarrierLostInTheMiddleEndsTheTransferAsAFailure) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  WriteText(work_ + "BBSID.QWK", PacketBytes(8000000, false));
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet ? "telnet socket" : "pseudo-terminal");
    std::filesystem::remove(caller_ + "BBSID.QWK");
    std::unique_ptr<CallerLine> line =
        telnet ? testing::OpenCom1(env_, "fd:" + std::to_string(sv[0]) + ",telnet") : PtyLine();
    CallerProgram caller(env_, "rz", {}, caller_);
    CallerTerminal terminal(telnet ? sv[1] : pty_.master, caller, telnet);
    AlwaysReady ready;
    bool cut = false;
    ChildWatch watch{[&](std::vector<PollItem>* items) { ready.Add(items); },
                     [&] {
                       // Part of the packet is with the caller: the caller hangs up.
                       if (!cut && SizeOf(caller_ + "BBSID.QWK") > 0) {
                         cut = true;
                         caller.Kill();
                         terminal.Stop();
                         if (telnet) {
                           ::close(sv[1]);
                         } else {
                           pty_.CloseMaster();
                         }
                       }
                       return true;
                     }};
    ChildResult o = Send(*line, 1, watch);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(o.caller_lost);
    EXPECT_NE(o.exit_code, 0);
    EXPECT_LT(SizeOf(caller_ + "BBSID.QWK"), 8000000);
    caller.Wait();
  }
  ::close(sv[0]);
}

// The caller's program sends the file and he hangs up at once: the door's receiver had ended on
// its own with the file whole, which must not be thrown away for a caller gone only since.
TEST_F(RelayTest, AFileReceivedWholeStaysGoodWhenTheCallerHangsUpAfter) {
  std::unique_ptr<CallerLine> line = PtyLine();
  const std::string pid_file = work_ + "pid";
  // Gone once the receiver has ended and been reaped.
  ChildWatch watch{{}, [&] {
                     if (!std::filesystem::exists(pid_file)) return true;
                     const std::string pid = ReadText(pid_file);
                     return pid.empty() || ::kill(std::stoi(pid), 0) == 0;
                   }};
  ChildResult o = runner_->RunProtocol("/bin/sh", {"-c", "echo $$ > pid; echo replies > BBSID.REP"},
                                       work_, *line, TransferDirection::kReceive, watch);
  EXPECT_FALSE(o.caller_lost);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(ReadText(work_ + "BBSID.REP"), "replies\n");

  // A send is not known to have reached him: it stays a failure.
  std::filesystem::remove(pid_file);
  o = runner_->RunProtocol("/bin/sh", {"-c", "echo $$ > pid"}, work_, *line,
                           TransferDirection::kSend, watch);
  EXPECT_TRUE(o.caller_lost);
  EXPECT_NE(o.exit_code, 0);
}

// The caller's sz straight on a pseudo-terminal that a terminal program bridges to the line:
// its closing "OO" is flushed away as it exits. The receiver, which would wait 30 seconds for
// it, is ended once it has answered the end of the session and the line has stayed quiet; the
// file is whole.
TEST_F(RelayTest, AReceiverWhoseSenderLostItsLastBytesEndsWithTheFileWhole) {
  std::unique_ptr<CallerLine> line = PtyLine();
  const std::string reply = PacketBytes(80000, true, 7);
  WriteText(caller_ + "BBSID.REP", reply);
  PtyBridgedProgram caller(env_, "sz", {"BBSID.REP"}, caller_, pty_.master);
  const uint64_t start = env_.MonotonicMs();
  ChildResult o = Receive(*line, 1);
  const uint64_t took = env_.MonotonicMs() - start;
  EXPECT_EQ(o.run_result, 0);
  EXPECT_EQ(o.exit_code, 0) << "rz ends on its own once its input is closed";
  EXPECT_FALSE(o.caller_lost);
  EXPECT_FALSE(o.size_limit_hit);
  EXPECT_EQ(caller.Wait(), 0) << CallerLog();
  ExpectSameFile(ReadText(work_ + "BBSID.REP"), reply, false);
  // Far less than the receiver's own wait of 30 seconds for the missing bytes, however loaded the
  // machine.
  EXPECT_LT(took, 20000u);
  RecordProperty("receive_ms", static_cast<int>(took));
}

// Only a receiver that has answered the end of the session is ended for a quiet line: one that
// is quiet in the middle of a transfer (a slow line, a sender thinking) goes on to its own end.
TEST_F(RelayTest, AQuietLineEndsOnlyAReceiverPastTheEndOfItsSession) {
  std::unique_ptr<CallerLine> line = PtyLine();
  // The caller's terminal takes whatever the receiver says.
  CallerProgram caller(env_, "sh", {"-c", "exec cat > /dev/null"}, caller_);
  CallerTerminal terminal(pty_.master, caller, false);
  const struct {
    const char* what;
    const char* receiver;
    bool ended;
  } cases[] = {
      {"a position asked for, then silence a while",
       "printf '**\\030B0900000000a87c\\r\\212'; sleep 3; echo whole > BBSID.REP", false},
      {"the end answered, then silence",
       "echo whole > BBSID.REP; printf '**\\030B0800000000022d\\r\\212'; exec sleep 60", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDirectory(env_, work_);
    ChildResult o = runner_->RunProtocol("/bin/sh", {"-c", c.receiver}, work_, *line,
                                         TransferDirection::kReceive);
    EXPECT_EQ(o.exit_code != 0, c.ended) << o.exit_code;
    EXPECT_FALSE(o.caller_lost);
    EXPECT_EQ(ReadText(work_ + "BBSID.REP"), "whole\n");
  }
}

// A stop request (the watch saying the caller is gone) ends the protocol: SIGTERM first, and
// SIGKILL for one that does not listen.
TEST_F(RelayTest, AProtocolThatIgnoresTheEndIsKilled) {
  std::unique_ptr<CallerLine> line = PtyLine();
  env_.SetNow(LocalTime{.year = 2024, .month = 5, .day = 4, .hour = 12});
  env_.SetAdvancingClock(true);
  int asked = 0;
  ChildWatch watch{{}, [&] { return ++asked < 3; }};
  ChildResult o = runner_->RunProtocol("/bin/sh", {"-c", "trap '' TERM; exec sleep 1000"}, work_,
                                       *line, TransferDirection::kSend, watch);
  EXPECT_TRUE(o.caller_lost);
  EXPECT_EQ(o.exit_code, -2);
  EXPECT_GE(asked, 3);

  // Nothing runs for a caller who is gone already.
  asked = 100;
  o = runner_->RunProtocol("/bin/sh", {"-c", "touch ran"}, work_, *line, TransferDirection::kSend,
                           watch);
  EXPECT_TRUE(o.caller_lost);
  EXPECT_FALSE(env_.FileExists(work_ + "ran"));
}

TEST_F(RelayTest, AnUploadPastTheLimitFailsWhateverItsShape) {
  env_.vars["JOLTO_MAX_UPLOAD_KB"] = "64";
  runner_ = NewRunner();
  std::unique_ptr<CallerLine> line = PtyLine();
  struct Case {
    const char* what;
    std::vector<size_t> files;
    bool hit;
  } cases[] = {
      {"one file under the limit", {60000}, false},
      {"one file over it", {200000}, true},
      // Each file under the limit, together far over it: a caller filling the disk.
      {"many files under it", {60000, 60000, 60000, 60000, 60000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.files.size(); ++i) {
      names.push_back("part" + std::to_string(i));
      WriteText(caller_ + names.back(), PacketBytes(c.files[i], false, static_cast<uint32_t>(i)));
    }
    CallerSide side = CallerSending(1, names);
    CallerProgram caller(env_, side.program, side.args, caller_);
    CallerTerminal terminal(pty_.master, caller, false);
    ChildResult o = Receive(*line, 1);
    EXPECT_EQ(o.size_limit_hit, c.hit);
    EXPECT_EQ(o.exit_code != 0, c.hit);
    EXPECT_EQ(o.run_result, 0);
    // The caller's sz would give up only after its timeouts.
    caller.Kill();
    caller.Wait();
    terminal.Stop();
    ForgetCutTransfer(*line);
    if (!c.hit) {
      EXPECT_EQ(ReadText(work_ + "part0"), ReadText(caller_ + "part0"));
    }
    ClearDirectory(env_, work_);
  }
}

// A receiver whose file reaches the limit is ended there, whatever the protocol, and the
// caller's program is told to stop sending instead of waiting out its timeouts.
TEST_F(RelayTest, AnUploadReachingTheLimitEndsTheTransferAtOnce) {
  env_.vars["JOLTO_MAX_UPLOAD_KB"] = "64";
  runner_ = NewRunner();
  std::unique_ptr<CallerLine> line = PtyLine();
  for (size_t slot : {size_t{1}, size_t{2}, size_t{3}}) {  // Zmodem, Ymodem, 1k Xmodem
    SCOPED_TRACE("slot " + std::to_string(slot));
    WriteText(caller_ + "BBSID.REP", PacketBytes(1 << 20, false, static_cast<uint32_t>(slot)));
    CallerSide side = CallerSending(slot, {"BBSID.REP"});
    CallerProgram caller(env_, side.program, side.args, caller_);
    CallerTerminal terminal(pty_.master, caller, false);
    ChildResult o = Receive(*line, slot);
    EXPECT_TRUE(o.size_limit_hit);
    EXPECT_NE(o.exit_code, 0);
    EXPECT_FALSE(o.caller_lost);
    const int sender = caller.Wait();
    EXPECT_NE(sender, 0) << CallerLog();
    EXPECT_NE(sender, -100) << "the caller's program was not stopped\n" << CallerLog();
    terminal.Stop();
    ForgetCutTransfer(*line);
    ClearDirectory(env_, work_);
  }
  // A receiver that holds on with its file at the limit is ended by the door.
  ChildResult held =
      runner_->RunProtocol("/bin/sh", {"-c", "head -c 65536 /dev/zero > BBSID.REP; exec sleep 20"},
                           work_, *line, TransferDirection::kReceive);
  EXPECT_TRUE(held.size_limit_hit);
  EXPECT_EQ(held.signal, SIGTERM);
}

// Archivers and protocols keep their scratch files in the work directory, whatever the door's
// own environment says: arc's copy of the archive it unpacks never lands in the door's TMPDIR.
TEST_F(RelayTest, ChildrenKeepTheirScratchFilesInTheirDirectory) {
  TempDir decoy;
  // The test's own environment is put back as it was, however the test ends.
  struct Restore {
    explicit Restore(const std::string& to) {
      for (size_t i = 0; i < names.size(); ++i) {
        if (const char* was = ::getenv(names[i])) before[i] = was;
        ::setenv(names[i], to.c_str(), 1);
      }
    }
    ~Restore() {
      for (size_t i = 0; i < names.size(); ++i) {
        if (before[i]) {
          ::setenv(names[i], before[i]->c_str(), 1);
        } else {
          ::unsetenv(names[i]);
        }
      }
    }
    const std::array<const char*, 3> names = {"TMPDIR", "TMP", "TEMP"};
    std::array<std::optional<std::string>, 3> before;
  } restore(decoy.path());
  const std::string script = "printf '%s|%s|%s' \"$TMPDIR\" \"$TMP\" \"$TEMP\" > temp";
  const std::string expected = work_ + "|" + work_ + "|" + work_;
  ASSERT_EQ(runner_->Run(ChildKind::kUnpacker, "/bin/sh", {"-c", script}, work_).exit_code, 0);
  EXPECT_EQ(ReadText(work_ + "temp"), expected);
  std::unique_ptr<CallerLine> line = PtyLine();
  ASSERT_EQ(
      runner_->RunProtocol("/bin/sh", {"-c", script}, work_, *line, TransferDirection::kReceive)
          .exit_code,
      0);
  EXPECT_EQ(ReadText(work_ + "temp"), expected);
  ClearDirectory(env_, work_);

  // arc makes its scratch file and removes it at once: only watching the directories shows it.
  if (!env_.FileExists("/usr/bin/arc")) GTEST_SKIP() << "arc is not installed";
  WriteText(caller_ + "A.TXT", "the reply\r\n");
  ASSERT_EQ(testing::RunProgram("/usr/bin/arc", {"a", "REP.ARC", "A.TXT"}, {"PATH=/usr/bin:/bin"},
                                caller_, dir_.File("arc.out"))
                .exit_code,
            0);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  const int in_decoy = ::inotify_add_watch(watch, decoy.path().c_str(), IN_CREATE);
  ASSERT_GE(::inotify_add_watch(watch, work_.c_str(), IN_CREATE), 0);
  ChildResult arc =
      runner_->Run(ChildKind::kUnpacker, "/usr/bin/arc", {"x", caller_ + "REP.ARC"}, work_);
  EXPECT_EQ(arc.exit_code, 0);
  std::vector<std::string> created_in_decoy, created_in_work;
  alignas(inotify_event) char events[4096];
  ssize_t n = 0;
  while ((n = ::read(watch, events, sizeof events)) > 0) {
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      (e->wd == in_decoy ? created_in_decoy : created_in_work).push_back(e->len ? e->name : "");
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(created_in_decoy.empty()) << created_in_decoy[0];
  // The member and the scratch file.
  EXPECT_EQ(created_in_work.size(), 2u);
  EXPECT_EQ(ReadText(work_ + "A.TXT"), "the reply\r\n");
}

// Cancel bytes of a transfer that went wrong, still waiting on the line, would make the next
// receiver give up at once.
TEST_F(RelayTest, StaleInputOnTheLineNeverReachesTheNextProtocol) {
  std::unique_ptr<CallerLine> line = PtyLine();
  testing::WriteAll(pty_.master, std::string(10, '\x18') + std::string(10, '\b'));
  ASSERT_TRUE(testing::PumpUntil(env_, *line, [&] { return !line->ComInputEmpty(); }));
  std::string reply = PacketBytes(30000, false);
  WriteText(caller_ + "BBSID.REP", reply);
  CallerProgram caller(env_, "sz", {"BBSID.REP"}, caller_);
  CallerTerminal terminal(pty_.master, caller, false);
  ChildResult o = Receive(*line, 1);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(caller.Wait(), 0) << CallerLog();
  EXPECT_TRUE(ReadText(work_ + "BBSID.REP") == reply);
  EXPECT_TRUE(line->ComInputEmpty());
}

}  // namespace
}  // namespace jolto
