// jolto-watch as a sysop runs it, on a pseudo-terminal read through a terminal emulator, against
// a stand-in door that offers its console in a real work directory: the door's screen and
// status line drawn, the sysop's keys arriving at the door as its local keys, the shell refused,
// detaching that leaves the door going, two watchers seeing the same, a stopped watcher dropped
// without holding the door up, and the listing of the doors of a sample BBS.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/host/local_socket.h"
#include "common/testing/fault_env.h"
#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/console_protocol.h"
#include "door/console/console_server.h"
#include "tools/watch/door_list.h"

namespace jolto::testing {
namespace {

const std::string kWatch = std::string(JOLTO_BIN_DIR) + "/jolto-watch";
const std::string kDoor = std::string(JOLTO_BIN_DIR) + "/watched_door";

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

VTermKey Function(int n) {
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// Waits, reading nothing but the file, until it holds the text.
bool WaitForFileText(const std::string& path, const std::string& text) {
  for (int waited = 0; waited < kPtyWaitMs; waited += 10) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && ReadText(path).find(text) != std::string::npos) {
      return true;
    }
    ::usleep(10000);
  }
  return false;
}

// A door on a work directory, ended at the close of the test.
class StandInDoor {
 public:
  StandInDoor(const std::string& work_dir, const std::string& out) : out_(out) {
    std::filesystem::create_directories(work_dir);
    pid_ = StartProgram(kDoor, {work_dir}, {"PATH=/usr/bin:/bin"}, work_dir, out);
  }
  ~StandInDoor() {
    if (pid_ > 0) End();
  }
  bool Ready() { return WaitForFileText(out_, "ready\n"); }
  bool Said(const std::string& text) { return WaitForFileText(out_, text); }
  bool Running() { return pid_ > 0 && ::kill(pid_, 0) == 0; }
  void Signal(int sig) { ::kill(pid_, sig); }
  // SIGTERM ends it normally.
  int End() {
    ::kill(pid_, SIGTERM);
    return Exited();
  }
  int Exited() {
    const int code = WaitProgram(pid_);
    pid_ = -1;
    return code;
  }

 private:
  std::string out_;
  pid_t pid_ = -1;
};

std::vector<std::string> TerminalEnvironment(std::vector<std::string> more = {}) {
  more.insert(more.end(), {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"});
  return more;
}

constexpr char kHint[] = "Ctrl-] detaches; other keys go to the door.";

class WatchTest : public ::testing::Test {
 protected:
  std::string work() const { return dir.File("TEMP/1976.JOL/"); }
  bool Attach(PtyScreen& pty, const std::vector<std::string>& args,
              const std::vector<std::string>& env = TerminalEnvironment()) {
    PtyOptions options;
    options.dir = dir.path();
    // The line on how to detach comes first, the door's screen as soon as it has come.
    return pty.Start(kWatch, args, env, options) && pty.WaitForText(kHint) &&
           pty.WaitForText("Ann Caller from Springfield");
  }
  TempDir dir;
};

TEST_F(WatchTest, TheSysopSeesTheDoorsScreenTypesForItAndDetachesLeavingItGoing) {
  StandInDoor door(work(), dir.File("door.out"));
  ASSERT_TRUE(door.Ready());
  PtyScreen pty;
  ASSERT_TRUE(Attach(pty, {work()})) << pty.Text();

  EXPECT_EQ(Trimmed(pty.Row(1)), "Main menu of the door");
  EXPECT_EQ(Trimmed(pty.Row(2)), "╔═╗ ░▒▓█ café");
  EXPECT_EQ(pty.Cell(1, 1).fg, 11);  // the door's bright yellow on blue
  EXPECT_EQ(pty.Cell(1, 1).bg, 4);
  EXPECT_EQ(Trimmed(pty.Row(24)), "Ann Caller from Springfield at 2400 Baud");
  EXPECT_EQ(pty.Cell(24, 1).bg, 7);
  // How to detach stands on the last row until the sysop's first key.
  EXPECT_EQ(Trimmed(pty.Row(25)), std::string("1976.JOL: Ann Caller on COM1.  ") + kHint);
  EXPECT_TRUE(pty.WaitFor([&] { return pty.CursorRow() == 3 && pty.CursorColumn() == 1; }));

  // F2 reaches the door as its scan code, the door shows status page 2, and the watcher sees it.
  pty.PressKey(Function(2));
  ASSERT_TRUE(pty.WaitForText("key 0 60")) << pty.Text();
  ASSERT_TRUE(pty.WaitFor([&] { return pty.Row(24).starts_with("Voice# 555-0100"); }));
  // The sysop's key took the line on how to detach away.
  EXPECT_TRUE(pty.WaitFor([&] {
    return Trimmed(pty.Row(25)) == "Data # 555-0199       Times Called 42";
  })) << pty.Row(25);

  struct Typed {
    std::function<void()> type;
    std::string shown;
  };
  const std::vector<Typed> keys = {
      {[&] { pty.TypeChar('c', VTERM_MOD_ALT); }, "key 0 46"},
      {[&] { pty.TypeChar('h', VTERM_MOD_ALT); }, "key 0 35"},
      {[&] { pty.PressKey(VTERM_KEY_UP); }, "key 0 72"},
      {[&] { pty.PressKey(VTERM_KEY_DOWN); }, "key 0 80"},
      {[&] { pty.PressKey(Function(9)); }, "key 0 67"},
      {[&] { pty.TypeChar(U'é'); }, "key 130 0"},
      {[&] { pty.TypeChar('x'); }, "key 120 0"},
  };
  for (const Typed& key : keys) {
    key.type();
    ASSERT_TRUE(pty.WaitForText(key.shown)) << key.shown << "\n" << pty.Text();
  }

  // Alt-J never reaches the door; the watcher is told why.
  pty.TypeChar('j', VTERM_MOD_ALT);
  ASSERT_TRUE(pty.WaitForText("Alt-J refused: no shell from a watcher")) << pty.Text();
  EXPECT_EQ(pty.Text().find("key 0 36"), std::string::npos) << pty.Text();

  pty.Send("\x1d");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Text().find("Detached from 1976.JOL; the door goes on."), std::string::npos)
      << pty.Text();
  ASSERT_TRUE(door.Said("watchers 0"));
  EXPECT_TRUE(door.Running());
  EXPECT_EQ(door.End(), 0);
  // The socket went with the door.
  EXPECT_FALSE(std::filesystem::exists(work() + "console.sock"));
}

TEST_F(WatchTest, TwoWatchersSeeTheSameScreen) {
  StandInDoor door(work(), dir.File("door.out"));
  ASSERT_TRUE(door.Ready());
  PtyScreen first;
  PtyScreen second;
  ASSERT_TRUE(Attach(first, {work()})) << first.Text();
  ASSERT_TRUE(Attach(second, {work()})) << second.Text();
  second.PressKey(Function(3));
  ASSERT_TRUE(second.WaitForText("key 0 61")) << second.Text();
  ASSERT_TRUE(first.WaitForText("key 0 61")) << first.Text();
  for (PtyScreen* pty : {&first, &second}) {
    ASSERT_TRUE(pty->WaitFor([&] { return pty->Row(24).find("Downloads") != std::string::npos; }))
        << pty->Text();
  }
  auto same = [&] {
    for (int row = 1; row <= 24; ++row) {
      if (first.Row(row) != second.Row(row)) return false;
    }
    return true;
  };
  EXPECT_TRUE(second.WaitFor(same)) << first.Text() << second.Text();
  // Only the one who typed lost the line on how to detach.
  EXPECT_NE(first.Row(25).find(kHint), std::string::npos);
  EXPECT_EQ(second.Row(25).find(kHint), std::string::npos);
  first.Send("\x1d");
  second.Send("\x1d");
  EXPECT_EQ(first.WaitExit(), 0);
  EXPECT_EQ(second.WaitExit(), 0);
}

TEST_F(WatchTest, AStoppedWatcherIsDroppedWithoutHoldingUpTheDoorOrGrowingIt) {
  StandInDoor door(work(), dir.File("door.out"));
  ASSERT_TRUE(door.Ready());
  PtyScreen pty;
  ASSERT_TRUE(Attach(pty, {work()})) << pty.Text();
  ::kill(pty.pid(), SIGSTOP);
  // A megabyte of output, the door waiting after every line as it waits on a caller's line.
  door.Signal(SIGUSR1);
  ASSERT_TRUE(door.Said("flooded"));
  const std::string said = ReadText(dir.File("door.out"));
  const size_t at = said.find("flooded most-queued ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LE(std::stoul(said.substr(at + 20)), ConsoleServer::kMaxQueuedBytes) << said;
  EXPECT_NE(said.find("watchers 0\n", at), std::string::npos) << said;

  ::kill(pty.pid(), SIGCONT);
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_NE(pty.Text().find("1976.JOL: Dropped by the door: this watcher fell too far behind"),
            std::string::npos)
      << pty.Text();
  // The door goes on, and takes a watcher again, whose key ends it.
  PtyScreen again;
  ASSERT_TRUE(Attach(again, {work()})) << again.Text();
  ASSERT_TRUE(again.WaitForText("flood done")) << again.Text();
  again.TypeChar('q');
  EXPECT_EQ(door.Exited(), 0);
  EXPECT_EQ(again.WaitExit(), 0);
  EXPECT_NE(again.Text().find("1976.JOL: The door has ended"), std::string::npos) << again.Text();
}

TEST_F(WatchTest, TheListingShowsTheRunningDoorsOfTheBbsAndANumberAttaches) {
  const std::vector<std::string> bbs = MakeSampleBbs(dir, "10");
  ASSERT_EQ(bbs.size(), 2u);
  const std::string temp = dir.File("c/RA/TEMP/");
  StandInDoor door(temp + "1976.JOL/", dir.File("door.out"));
  ASSERT_TRUE(door.Ready());
  // A run that crashed left its directory and socket; another directory has no socket at all.
  std::filesystem::create_directories(temp + "1977.JOL");
  std::filesystem::create_directories(temp + "1978.JOL");
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  (temp + "1977.JOL/console.sock").copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(dead);

  std::vector<std::string> env = bbs;
  env.push_back("PATH=/usr/bin:/bin");
  ProgramOutcome listed = RunProgram(kWatch, {}, env, dir.path(), dir.File("list.out"));
  EXPECT_EQ(listed.exit_code, 0) << listed.out;
  EXPECT_EQ(listed.out, "Doors running under " + temp + "\n  1976  COM1   Ann Caller\n");

  ProgramOutcome unknown = RunProgram(kWatch, {"5"}, env, dir.path(), dir.File("unknown.out"));
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_TRUE(unknown.out.starts_with("jolto-watch: No door runs as 5\n")) << unknown.out;

  // By the work directory's number, and by the caller's line.
  for (const char* number : {"1976", "1"}) {
    SCOPED_TRACE(number);
    PtyScreen pty;
    ASSERT_TRUE(Attach(pty, {number}, TerminalEnvironment(bbs))) << pty.Text();
    EXPECT_TRUE(pty.Row(25).starts_with("1976.JOL: Ann Caller on COM1.")) << pty.Row(25);
    pty.Send("\x1d");
    EXPECT_EQ(pty.WaitExit(), 0);
  }
}

// A door that answers as the test says: its caller's name and, to a watcher, the words it ends
// the watch with. A program that is no door may speak on a console socket too.
class ScriptedDoor {
 public:
  ScriptedDoor(const std::string& work_dir, const std::string& name, const std::string& bye) {
    std::filesystem::create_directories(work_dir);
    const std::string socket = work_dir + "console.sock";
    pid_ = ::fork();
    if (pid_ == 0) {
      int listening = -1;
      if (!ListenLocalSocket(socket, &listening).ok()) ::_exit(1);
      for (;;) {
        pollfd p{listening, POLLIN, 0};
        ::poll(&p, 1, -1);
        int fd = -1;
        uint32_t uid = 0;
        if (!AcceptLocalSocket(listening, &fd, &uid).ok() || fd < 0) continue;
        FrameReader reader(WatcherFrameAllowed);
        WatchFrame hello;
        while (reader.Next(&hello) == FrameReader::Result::kNeedMore) {
          pollfd q{fd, POLLIN, 0};
          char buf[64];
          size_t got = 0;
          bool eof = false;
          if (::poll(&q, 1, 5000) <= 0 || !ReceiveSome(fd, buf, sizeof buf, &got, &eof).ok() ||
              eof) {
            break;
          }
          reader.Feed(buf, got);
        }
        std::string answer = InfoFrame(DoorInfo{kWatchVersion, 1, name});
        if (DecodeHello(hello).request == static_cast<uint8_t>(WatchRequest::kWatch)) {
          answer += TextFrame(DoorMessage::kBye, bye);
        }
        size_t sent = 0;
        (void)SendSome(fd, answer.data(), answer.size(), &sent).ok();
        CloseLocalSocket(fd);
      }
    }
    for (int waited = 0; waited < kPtyWaitMs && !std::filesystem::is_socket(socket); waited += 10) {
      ::usleep(10000);
    }
  }
  ~ScriptedDoor() {
    ::kill(pid_, SIGKILL);
    WaitProgram(pid_);
  }

 private:
  pid_t pid_ = -1;
};

// Names and texts from a door are shown as the sysop's terminal shows code page 437, and none of
// their bytes reaches it as a control: no retitled window, no cleared screen.
TEST_F(WatchTest, WhatADoorSaysIsShownAndCannotSteerTheTerminal) {
  const std::vector<std::string> bbs = MakeSampleBbs(dir, "10");
  ASSERT_EQ(bbs.size(), 2u);
  const std::string temp = dir.File("c/RA/TEMP/");
  ScriptedDoor door(temp + "1976.JOL/", "\x1b]0;owned\x07J\x81rgen M\x94ller",
                    "\x1b[2J\x1b[Hgone \x94");
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    std::vector<std::string> env = bbs;
    env.insert(env.end(), {"PATH=/usr/bin:/bin", locale});
    ProgramOutcome listed = RunProgram(kWatch, {}, env, dir.path(), dir.File("list.out"));
    EXPECT_EQ(listed.exit_code, 0) << listed.out;
    const std::string name = locale == std::string("LC_ALL=C") ? "Jurgen Moller" : "Jürgen Möller";
    EXPECT_EQ(listed.out,
              "Doors running under " + temp + "\n  1976  COM1   ^[]0;owned^G" + name + "\n");
  }
  PtyScreen pty;
  PtyOptions options;
  options.dir = dir.path();
  ASSERT_TRUE(pty.Start(kWatch, {"1976"}, TerminalEnvironment(bbs), options));
  pty.WaitExit();
  EXPECT_NE(pty.Text().find("1976.JOL: ^[[2J^[[Hgone ö"), std::string::npos) << pty.Text();
  EXPECT_EQ(pty.received().find("\x1b[2J\x1b[Hgone"), std::string::npos);
}

// The listing's clock: while a real door is among those asked, its answer is waited for in real
// time (it comes at that door's next wait, later on a loaded machine); once only the silent ones
// are left, their answer time passes without waiting and is counted.
class AnsweredFirstEnv : public FaultEnv {
 public:
  AnsweredFirstEnv(Env& base, size_t silent) : FaultEnv(base), silent_(silent) {
    SetRealSleep(false);
  }
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override {
    if (items->size() > silent_) return base().Poll(items, timeout_ms);
    return FaultEnv::Poll(items, timeout_ms);
  }

 private:
  size_t silent_;
};

// The listing asks every door at once: ten that never answer cost one answer time together on
// the host's clock, and a door that answers among them, late as a busy machine makes it, is
// listed with its caller.
TEST_F(WatchTest, TheListingAsksEveryDoorAtOnce) {
  std::unique_ptr<Env> real = NewPosixEnv();
  AnsweredFirstEnv env(*real, 10);
  std::vector<int> silent;
  for (int n = 1977; n <= 1986; ++n) {
    const std::string work_dir = dir.File(std::to_string(n) + ".JOL/");
    std::filesystem::create_directories(work_dir);
    int fd = -1;
    ASSERT_TRUE(ListenLocalSocket(work_dir + "console.sock", &fd).ok());
    silent.push_back(fd);
  }
  StandInDoor answering(dir.File("1990.JOL/"), dir.File("door.out"));
  ASSERT_TRUE(answering.Ready());
  answering.Signal(SIGSTOP);
  std::thread resume([&] {
    ::usleep(200000);
    answering.Signal(SIGCONT);
  });
  const std::vector<RunningDoor> doors = ListDoors(env, dir.path());
  resume.join();
  for (int fd : silent) CloseLocalSocket(fd);
  ASSERT_EQ(doors.size(), 11u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(doors[i].number, 1977 + static_cast<int>(i));
    EXPECT_FALSE(doors[i].answered);
    EXPECT_EQ(doors[i].note, "not answering");
  }
  EXPECT_TRUE(doors[10].answered);
  EXPECT_EQ(doors[10].info.name, "Ann Caller");
  EXPECT_LE(env.slept_ms(), uint64_t{kDoorAnswerMs});
}

TEST_F(WatchTest, NoDoorOrAWrongCommandLineIsSaidPlainly) {
  std::filesystem::create_directories(work());
  ProgramOutcome none =
      RunProgram(kWatch, {work()}, {"PATH=/usr/bin:/bin"}, dir.path(), dir.File("none.out"));
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_TRUE(none.out.starts_with("jolto-watch: Cannot watch 1976.JOL: ")) << none.out;
  ProgramOutcome usage =
      RunProgram(kWatch, {"1", "2"}, {"PATH=/usr/bin:/bin"}, dir.path(), dir.File("usage.out"));
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_TRUE(usage.out.starts_with("jolto-watch: ")) << usage.out;
  EXPECT_NE(usage.out.find("Try 'jolto-watch --help'"), std::string::npos) << usage.out;
}

}  // namespace
}  // namespace jolto::testing
