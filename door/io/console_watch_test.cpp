// The console offered to watchers: their keys join the console's own queue, up to its buffer.
#include "door/io/console_watch.h"

#include <gtest/gtest.h>

#include <string>

#include "common/host/local_socket.h"
#include "common/testing/temp_dir.h"
#include "door/console/console_protocol.h"

namespace jolto::testing {
namespace {

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  ASSERT_TRUE(SendSome(fd, bytes.data(), bytes.size(), &sent).ok());
  ASSERT_EQ(sent, bytes.size());
}

TEST(ConsoleWatchTest, WatchersTypeIntoTheConsolesQueueUpToItsBuffer) {
  std::unique_ptr<Env> env = NewPosixEnv();
  TempDir dir;
  ScreenConsole console(*env, {});
  std::unique_ptr<ConsoleServer> server = OfferConsole(*env, console, dir.path());
  ASSERT_NE(server, nullptr);
  int fd = -1;
  const Status connected = ConnectLocalSocket(server->path(), &fd);
  ASSERT_TRUE(connected.ok()) << connected.message();
  SendAll(fd, HelloFrame(WatchRequest::kWatch));
  for (size_t n = 0; n < kWatchKeyBuffer + 10; ++n) SendAll(fd, KeyFrame({'a', 0}));
  for (int n = 0; n < 4; ++n) server->Service();
  EXPECT_EQ(console.QueuedKeys(), kWatchKeyBuffer);
  EXPECT_EQ(console.ReadKey(), (LocalKey{'a', 0}));
  CloseLocalSocket(fd);

  // A directory where no socket can be made: a notice, and no server.
  ScreenConsole other(*env, {});
  EXPECT_EQ(OfferConsole(*env, other, dir.File("missing/")), nullptr);
  EXPECT_EQ(other.screen().RowText(25).substr(0, 20), "No console watching:");
}

}  // namespace
}  // namespace jolto::testing
