// The door started as the examples start it for telnet callers: the socat listener of
// examples/jolto-socat (the command line the systemd and xinetd examples give too) on a sample
// BBS whose drop files name a caller on COM1, one door per connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/telnet_peer.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

// A port on the loopback that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// A caller's connection, tried until the listener is up or the deadline passes; -1 then.
int Dial(int port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(DoorListenerTest, TelnetCallersOfTheSocatExampleEachGetADoorAndItsMenu) {
  TempDir root;
  const std::vector<std::string> bbs = MakeSampleBbs(root, "50", {"--remote"});
  ASSERT_EQ(bbs.size(), 2u) << ReadText(root.File("mkbbs.out"));
  const int port = FreePort();
  ASSERT_GT(port, 0);
  std::vector<std::string> env = bbs;
  env.push_back("PATH=/usr/bin:/bin");
  env.push_back("JOLTO=" + std::string(JOLTO_BIN_DIR) + "/jolto");
  const pid_t listener = StartProgram(
      "/bin/sh", {std::string(JOLTO_SOURCE_DIR) + "/examples/jolto-socat", std::to_string(port)},
      env, root.path(), root.File("listener.out"));

  // Two callers at once, each with a door of his own.
  const int first = Dial(port);
  const int second = Dial(port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  for (const int fd : {first, second}) {
    TelnetPeer caller(fd);
    ASSERT_TRUE(caller.Until("Your choice:"))
        << caller.data() << ReadText(root.File("listener.out"));
    // The door spoke telnet: it offered binary mode.
    EXPECT_NE(caller.commands().find(std::string("\xFB\x00", 2)), std::string::npos);
    ASSERT_TRUE(caller.Send("Q"));
    EXPECT_TRUE(caller.Until("Thank You For Using Jolto")) << caller.data();
    ::close(fd);
  }
  // Both doors end as after a call: their work directories removed.
  const std::string temp = root.File("c/RA/TEMP");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::is_empty(temp) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::is_empty(temp));
  ::kill(listener, SIGTERM);
  WaitProgram(listener);
}

}  // namespace
}  // namespace jolto::testing
