// The console server with real watchers on its socket, in the test's own thread: the whole
// screen and then its changes, keys as local keys with the shell refused, bad frames closing
// only their watcher, a watcher that stops reading dropped while the door's memory stays
// bounded, listings, and the last word when the door ends.
#include "door/console/console_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/coding.h"
#include "common/host/local_socket.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"
#include "door/console/status_line.h"
#include "door/console/watch_mirror.h"

namespace jolto::testing {
namespace {

class RecordingSink : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// A watcher as jolto-watch is one, driven by the test: what it is sent lands in its mirror.
class TestWatcher {
 public:
  explicit TestWatcher(const std::string& path) {
    const Status connected = ConnectLocalSocket(path, &fd_);
    EXPECT_TRUE(connected.ok()) << connected.message();
  }
  ~TestWatcher() { CloseLocalSocket(fd_); }
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;

  void Send(const std::string& bytes) {
    size_t sent = 0;
    ASSERT_TRUE(SendSome(fd_, bytes.data(), bytes.size(), &sent).ok());
    ASSERT_EQ(sent, bytes.size());
  }
  void Hello(WatchRequest request = WatchRequest::kWatch) { Send(HelloFrame(request)); }
  void Key(LocalKey key) { Send(KeyFrame(key)); }

  // Takes in everything waiting on the socket, without waiting.
  void Read() {
    char buf[4096];
    for (;;) {
      size_t got = 0;
      bool eof = false;
      ASSERT_TRUE(ReceiveSome(fd_, buf, sizeof buf, &got, &eof).ok());
      if (eof) closed = true;
      if (got == 0) break;
      reader_.Feed(buf, got);
      WatchFrame frame;
      FrameReader::Result r;
      while ((r = reader_.Next(&frame)) == FrameReader::Result::kFrame) {
        if (frame.type == static_cast<uint8_t>(DoorMessage::kRow)) ++rows_received;
        std::string text;
        switch (mirror.Apply(frame, &text)) {
          case WatchMirror::Outcome::kNotice:
            notices.push_back(text);
            break;
          case WatchMirror::Outcome::kBye:
            bye = text;
            break;
          case WatchMirror::Outcome::kBad:
            ADD_FAILURE() << "bad frame of type " << int{frame.type};
            break;
          case WatchMirror::Outcome::kApplied:
            break;
        }
      }
      ASSERT_NE(r, FrameReader::Result::kBad);
    }
  }

  WatchMirror mirror;
  std::vector<std::string> notices;
  std::string bye;
  bool closed = false;
  int rows_received = 0;

 private:
  int fd_ = -1;
  FrameReader reader_{DoorFrameAllowed};
};

// The watcher's copy holds exactly the door's screen, cursor included.
void ExpectSameScreen(const WatchMirror& mirror, const VirtualScreen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(mirror.screen().At(column, row), screen.At(column, row))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(mirror.screen().CursorColumn(), screen.CursorColumn());
  EXPECT_EQ(mirror.screen().CursorRow(), screen.CursorRow());
}

class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.Window(1, 1, kScreenColumns, 23);
    screen.SetTextAttr(0x1E);
    screen.Write("Main menu\r\n\xC9\xCD\xBB Choice: ");
    StatusInfo info;
    info.name = "Ann Caller";
    DrawStatusLine(screen, 1, info);
    Open();
  }
  void Open() {
    const Status opened = ConsoleServer::Open(
        *env, dir.path(),
        [this](LocalKey k) {
          keys.push_back(k);
          return true;
        },
        sink, &server);
    ASSERT_TRUE(opened.ok()) << opened.message();
    server->SetCaller("Ann Caller", 1);
  }
  // What the door does around each of its waits, then what the watchers do.
  void Round(std::initializer_list<TestWatcher*> watchers) {
    server->Service();
    server->Publish(screen);
    for (TestWatcher* w : watchers) w->Read();
  }

  std::unique_ptr<Env> real = NewPosixEnv();
  std::unique_ptr<Env> env = std::make_unique<FaultEnv>(*real);
  TempDir dir;
  VirtualScreen screen;
  RecordingSink sink;
  std::vector<LocalKey> keys;
  std::unique_ptr<ConsoleServer> server;
};

TEST_F(ConsoleServerTest, WatchersSeeTheWholeScreenThenOnlyTheRowsThatChange) {
  TestWatcher first(server->path());
  TestWatcher second(server->path());
  first.Hello();
  second.Hello();
  Round({&first, &second});
  EXPECT_EQ(server->Watchers(), 2u);
  for (TestWatcher* w : {&first, &second}) {
    ASSERT_TRUE(w->mirror.info().has_value());
    EXPECT_EQ(w->mirror.info()->name, "Ann Caller");
    EXPECT_EQ(w->mirror.info()->line, 1);
    EXPECT_EQ(w->rows_received, kScreenRows);
    ExpectSameScreen(w->mirror, screen);
  }

  screen.Write("D");
  screen.Write(7);
  Round({&first, &second});
  for (TestWatcher* w : {&first, &second}) {
    EXPECT_EQ(w->rows_received, kScreenRows + 1);
    EXPECT_EQ(w->mirror.screen().Bells(), 1u);
    ExpectSameScreen(w->mirror, screen);
  }
  // Nothing changed, nothing sent.
  Round({&first, &second});
  EXPECT_EQ(first.rows_received, kScreenRows + 1);

  // A later watcher gets the screen as it stands, without the bells before it came.
  TestWatcher third(server->path());
  third.Hello();
  Round({&first, &second, &third});
  ExpectSameScreen(third.mirror, screen);
  EXPECT_EQ(third.mirror.screen().Bells(), 0u);
  EXPECT_EQ(server->Watchers(), 3u);

  // The caller, once known, is told to every watcher.
  server->SetCaller("Bob Other", 2);
  Round({&first});
  EXPECT_EQ(first.mirror.info()->name, "Bob Other");
  EXPECT_EQ(first.mirror.info()->line, 2);
  EXPECT_TRUE(sink.notices.empty());
}

TEST_F(ConsoleServerTest, KeysArriveAsLocalKeysButTheShellIsRefused) {
  TestWatcher w(server->path());
  w.Hello();
  Round({&w});
  w.Key({0, kScanF2});
  w.Key({'x', 0});
  w.Key({0, kScanAltJ});
  // A frame may come in pieces.
  const std::string alt_c = KeyFrame({0, kScanAltC});
  w.Send(alt_c.substr(0, 2));
  Round({&w});
  w.Send(alt_c.substr(2));
  Round({&w});
  EXPECT_EQ(keys, (std::vector<LocalKey>{{0, kScanF2}, {'x', 0}, {0, kScanAltC}}));
  ASSERT_EQ(w.notices.size(), 1u);
  EXPECT_EQ(w.notices[0], "Alt-J refused: no shell from a watcher");
  EXPECT_FALSE(w.closed);
  EXPECT_EQ(server->Watchers(), 1u);
}

TEST_F(ConsoleServerTest, ABadFrameClosesOnlyItsWatcher) {
  auto header = [](uint8_t type, uint16_t length) {
    std::string h(3, '\0');
    h[0] = static_cast<char>(type);
    PutU16(reinterpret_cast<uint8_t*>(h.data()) + 1, length);
    return h;
  };
  const struct {
    const char* what;
    bool hello_first;
    std::string bytes;
  } kCases[] = {
      {"unknown type", true, header(9, 0)},
      {"oversized, refused on its header alone", true, header(2, 60000)},
      {"a key of the wrong size", true, header(2, 3) + "abc"},
      {"a key that is no key", true, KeyFrame({0, 0})},
      {"a second hello", true, HelloFrame(WatchRequest::kWatch)},
      {"a key before the hello", false, KeyFrame({'x', 0})},
      {"a hello asking for nothing known", false, header(1, 2) + std::string("\x01\x07", 2)},
      {"an oversized hello", false, header(1, 17) + std::string(17, '\x01')},
  };
  TestWatcher good(server->path());
  good.Hello();
  Round({&good});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    sink.notices.clear();
    TestWatcher bad(server->path());
    if (c.hello_first) bad.Hello();
    bad.Send(c.bytes);
    Round({&good, &bad});
    EXPECT_TRUE(bad.closed);
    EXPECT_EQ(bad.bye, "Closed by the door: a malformed message");
    EXPECT_EQ(sink.notices,
              (std::vector<std::string>{"Console watcher closed: malformed message"}));
    // The other watcher goes on seeing the screen and typing.
    screen.Write("+");
    good.Key({'k', 0});
    Round({&good, &bad});
    EXPECT_FALSE(good.closed);
    ExpectSameScreen(good.mirror, screen);
    EXPECT_EQ(server->Watchers(), 1u);
  }
  EXPECT_EQ(keys.size(), std::size(kCases));
}

TEST_F(ConsoleServerTest, AWatcherThatStopsReadingIsDroppedAndNeverHoldsUpTheDoor) {
  TestWatcher stopped(server->path());
  TestWatcher reading(server->path());
  stopped.Hello();
  reading.Hello();
  Round({&reading});

  // A megabyte of the caller's output, the door waiting after every line as it would on the
  // caller's line; the stopped watcher reads nothing of it.
  std::string line(78, 'x');
  line += "\r\n";
  size_t written = 0;
  size_t most_queued = 0;
  for (int n = 0; written < (1u << 20); ++n) {
    line[0] = static_cast<char>('A' + n % 26);
    screen.Write(line);
    written += line.size();
    Round({&reading});
    most_queued = std::max(most_queued, server->QueuedBytes());
  }
  EXPECT_LE(most_queued, ConsoleServer::kMaxQueuedBytes);
  EXPECT_EQ(server->Watchers(), 1u);
  EXPECT_EQ(sink.notices, (std::vector<std::string>{"Console watcher dropped: too far behind"}));
  ExpectSameScreen(reading.mirror, screen);
  EXPECT_FALSE(reading.closed);

  // Woken up, it finds what the socket held, the door's reason, and the end.
  stopped.Read();
  EXPECT_TRUE(stopped.closed);
  EXPECT_EQ(stopped.bye, "Dropped by the door: this watcher fell too far behind");
}

TEST_F(ConsoleServerTest, ASlowWatcherIsSentTheScreenAsItStandsOnceItCatchesUp) {
  TestWatcher slow(server->path());
  slow.Hello();
  Round({});
  // Fewer changes than would drop it, while it reads nothing.
  for (int n = 0; n < 120; ++n) {
    screen.Write("Some more of the caller's text\r\n");
    Round({});
  }
  slow.Read();
  Round({&slow});
  Round({&slow});
  EXPECT_FALSE(slow.closed);
  ExpectSameScreen(slow.mirror, screen);
  EXPECT_TRUE(sink.notices.empty());
}

TEST_F(ConsoleServerTest, HandshakesThatEndAtOnce) {
  // A listing: the info, then the end, without attaching.
  TestWatcher lister(server->path());
  lister.Hello(WatchRequest::kList);
  Round({&lister});
  EXPECT_TRUE(lister.closed);
  ASSERT_TRUE(lister.mirror.info().has_value());
  EXPECT_EQ(lister.mirror.info()->name, "Ann Caller");
  EXPECT_EQ(lister.rows_received, 0);
  EXPECT_EQ(server->Watchers(), 0u);

  TestWatcher newer(server->path());
  newer.Send(HelloFrame(WatchRequest::kWatch, kWatchVersion + 1));
  Round({&newer});
  EXPECT_TRUE(newer.closed);
  EXPECT_EQ(newer.bye, "This door speaks another watcher version");

  std::vector<std::unique_ptr<TestWatcher>> many;
  for (size_t n = 0; n < ConsoleServer::kMaxWatchers; ++n) {
    many.push_back(std::make_unique<TestWatcher>(server->path()));
    many.back()->Hello();
  }
  // A few connections are taken at each wait, so that none keeps the door from its work.
  for (int n = 0; n < 4 && server->Watchers() < ConsoleServer::kMaxWatchers; ++n) Round({});
  ASSERT_EQ(server->Watchers(), ConsoleServer::kMaxWatchers);
  TestWatcher one_more(server->path());
  one_more.Hello();
  Round({&one_more});
  EXPECT_EQ(one_more.bye, "The door has as many watchers as it takes");
  EXPECT_EQ(server->Watchers(), ConsoleServer::kMaxWatchers);
  EXPECT_TRUE(sink.notices.empty());
}

TEST_F(ConsoleServerTest, ASilentConnectionIsClosedAfterItsTime) {
  auto& clock = static_cast<FaultEnv&>(*env);
  // The fake clock alone: real milliseconds passing between the rounds must not count.
  clock.SetNow({});
  clock.SetAdvancingClock(true);
  TestWatcher silent(server->path());
  Round({&silent});
  clock.AdvanceMs(ConsoleServer::kHelloMs);
  Round({&silent});
  EXPECT_FALSE(silent.closed);
  clock.AdvanceMs(1);
  Round({&silent});
  EXPECT_TRUE(silent.closed);
  EXPECT_EQ(silent.bye, "No hello in time");
}

// Every descriptor the process may have taken, for as long as it lives: what a door meets when
// its children or its files have used the table up.
class FullDescriptorTable {
 public:
  FullDescriptorTable() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit low = old_;
    low.rlim_cur = std::min<rlim_t>(old_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
  }
  ~FullDescriptorTable() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  FullDescriptorTable(const FullDescriptorTable&) = delete;
  FullDescriptorTable& operator=(const FullDescriptorTable&) = delete;

 private:
  rlimit old_{};
  std::vector<int> taken_;
};

// A connection the door cannot take for want of a descriptor keeps the listening socket
// readable: watched at every wait, it would end each wait at once. It is left alone for a
// second at a time until a descriptor is free.
TEST_F(ConsoleServerTest, AConnectionThatCannotBeTakenIsLookedAtAgainASecondLater) {
  auto& clock = static_cast<FaultEnv&>(*env);
  clock.SetNow({});
  clock.SetAdvancingClock(true);
  auto watched = [this] {
    std::vector<PollItem> items;
    server->AddPollItems(&items);
    return items.size();
  };
  TestWatcher w(server->path());
  w.Hello();
  ASSERT_EQ(watched(), 1u);
  {
    FullDescriptorTable full;
    Round({});
    EXPECT_EQ(watched(), 0u);
    clock.AdvanceMs(999);
    EXPECT_EQ(watched(), 0u);
    clock.AdvanceMs(1);
    EXPECT_EQ(watched(), 1u);
    // Still full: another second.
    Round({});
    EXPECT_EQ(watched(), 0u);
    EXPECT_EQ(server->Watchers(), 0u);
    clock.AdvanceMs(1000);
  }
  Round({&w});
  EXPECT_EQ(server->Watchers(), 1u);
  EXPECT_EQ(watched(), 2u);
  EXPECT_TRUE(sink.notices.empty());
}

TEST_F(ConsoleServerTest, TheEndSaysSoAndTakesTheSocketAlong) {
  const std::string path = server->path();
  EXPECT_EQ(path, dir.File("console.sock"));
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  TestWatcher w(path);
  w.Hello();
  Round({&w});
  server.reset();
  w.Read();
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(w.bye, "The door has ended");
  EXPECT_FALSE(std::filesystem::exists(path));

  // A run that crashed, leaving its socket behind, is no obstacle to the next.
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(dead);
  Open();
  TestWatcher next(path);
  next.Hello();
  Round({&next});
  EXPECT_EQ(server->Watchers(), 1u);
}

TEST_F(ConsoleServerTest, AnotherUserIsTurnedAwayEvenWhenTheModeWouldLetHimIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(server->path().c_str(), 0666), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = -1;
    if (!ConnectLocalSocket(server->path(), &fd).ok()) ::_exit(3);
    const std::string hello = HelloFrame(WatchRequest::kWatch);
    size_t sent = 0;
    if (!SendSome(fd, hello.data(), hello.size(), &sent).ok()) ::_exit(4);
    if (::write(ready[1], "r", 1) != 1) ::_exit(5);
    if (::fcntl(fd, F_SETFL, 0) != 0) ::_exit(7);
    // The door's answer, then the end.
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::_exit(got.find("Only the door's own user and root may watch it") != std::string::npos ? 0
                                                                                            : 6);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Round({});
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server->Watchers(), 0u);
}

}  // namespace
}  // namespace jolto::testing
