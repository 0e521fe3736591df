// Unix-domain sockets at a path: private from the first moment whatever the umask, a socket
// left by an ended program replaced, a live one or a plain file never taken over, long paths,
// and (as root) another user kept out by the file's mode.
#include "common/host/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// A socket file as a crashed program leaves it: bound, never removed, nobody listening.
void LeaveDeadSocket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// Connects and says one byte, which the listener then takes: the connection really reaches it.
void ExpectReaches(const std::string& path, int listen_fd) {
  int client = -1;
  const Status connected = ConnectLocalSocket(path, &client);
  ASSERT_TRUE(connected.ok()) << connected.message();
  size_t sent = 0;
  ASSERT_TRUE(SendSome(client, "x", 1, &sent).ok());
  EXPECT_EQ(sent, 1u);
  int server = -1;
  uint32_t uid = 1;
  ASSERT_TRUE(AcceptLocalSocket(listen_fd, &server, &uid).ok());
  ASSERT_GE(server, 0);
  EXPECT_EQ(uid, ::geteuid());
  EXPECT_TRUE(LocalPeerAllowed(uid));
  char c = 0;
  size_t got = 0;
  bool eof = false;
  ASSERT_TRUE(ReceiveSome(server, &c, 1, &got, &eof).ok());
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(c, 'x');
  // Nothing more, and then the end once the client goes: neither waits.
  ASSERT_TRUE(ReceiveSome(server, &c, 1, &got, &eof).ok());
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(eof);
  CloseLocalSocket(client);
  ASSERT_TRUE(ReceiveSome(server, &c, 1, &got, &eof).ok());
  EXPECT_TRUE(eof);
  CloseLocalSocket(server);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  return st.st_mode & 07777;
}

TEST(LocalSocketTest, IsPrivateWhateverTheUmaskAndGoesWhenRemoved) {
  TempDir dir;
  const std::string path = dir.File("console.sock");
  const mode_t old = ::umask(0);
  int fd = -1;
  const Status listened = ListenLocalSocket(path, &fd);
  ::umask(old);
  ASSERT_TRUE(listened.ok()) << listened.message();
  EXPECT_EQ(ModeOf(path), 0600u);
  // The program's own umask is given back.
  EXPECT_EQ(::umask(old), old);
  ExpectReaches(path, fd);

  // No connection waits: taking one does not wait either.
  int none = 0;
  uint32_t uid = 0;
  ASSERT_TRUE(AcceptLocalSocket(fd, &none, &uid).ok());
  EXPECT_EQ(none, -1);

  CloseLocalSocket(fd);
  RemoveLocalSocket(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Refused at once with nobody there.
  int client = -1;
  EXPECT_FALSE(ConnectLocalSocket(path, &client).ok());
  EXPECT_EQ(client, -1);
}

TEST(LocalSocketTest, ADeadSocketIsReplacedButALiveOneOrAFileIsNot) {
  TempDir dir;
  const std::string path = dir.File("console.sock");
  LeaveDeadSocket(path);
  int fd = -1;
  const Status listened = ListenLocalSocket(path, &fd);
  ASSERT_TRUE(listened.ok()) << listened.message();
  EXPECT_EQ(ModeOf(path), 0600u);
  ExpectReaches(path, fd);

  int second = -1;
  Status refused = ListenLocalSocket(path, &second);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(second, -1);
  EXPECT_NE(refused.message().find("in use"), std::string::npos) << refused.message();
  // The first still answers, once it has taken the second's probe, which ends at once.
  int probe = -1;
  uint32_t uid = 0;
  ASSERT_TRUE(AcceptLocalSocket(fd, &probe, &uid).ok());
  ASSERT_GE(probe, 0);
  char c = 0;
  size_t got = 0;
  bool eof = false;
  ASSERT_TRUE(ReceiveSome(probe, &c, 1, &got, &eof).ok());
  EXPECT_TRUE(eof);
  CloseLocalSocket(probe);
  ExpectReaches(path, fd);
  CloseLocalSocket(fd);

  const std::string file = dir.File("notes.txt");
  WriteText(file, "keep me");
  refused = ListenLocalSocket(file, &second);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("not a socket"), std::string::npos) << refused.message();
  EXPECT_EQ(ReadText(file), "keep me");
  RemoveLocalSocket(file);
  EXPECT_EQ(ReadText(file), "keep me");
}

TEST(LocalSocketTest, APathLongerThanAnAddressHoldsWorksBothWays) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 200) deep += "a-rather-long-directory-name/";
  std::filesystem::create_directories(deep);
  const std::string path = deep + "console.sock";
  int fd = -1;
  const Status listened = ListenLocalSocket(path, &fd);
  ASSERT_TRUE(listened.ok()) << listened.message();
  EXPECT_EQ(ModeOf(path), 0600u);
  ExpectReaches(path, fd);
  CloseLocalSocket(fd);
}

TEST(LocalSocketTest, AnotherUserCannotConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  // Every directory on the way is open to others: only the socket's own mode keeps them out.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = dir.File("console.sock");
  int fd = -1;
  const Status listened = ListenLocalSocket(path, &fd);
  ASSERT_TRUE(listened.ok()) << listened.message();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int client = -1;
    const Status connected = ConnectLocalSocket(path, &client);
    if (connected.ok()) ::_exit(1);
    ::_exit(connected.message().find(std::strerror(EACCES)) != std::string::npos ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: connected, 2: no other user, 3: another error";
  EXPECT_FALSE(LocalPeerAllowed(65534));
  CloseLocalSocket(fd);
}

}  // namespace
}  // namespace jolto
