// The signal watch: stop and dump requests from signals, the wake-up of a wait, and the one
// watch per process.
#include "common/host/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/host/env.h"

namespace jolto {
namespace {

TEST(SignalWatchTest, HangUpAndTerminateAreStopRequestsThatWakeAWait) {
  for (int sig : {SIGHUP, SIGTERM}) {
    // The watch lives inside the loop body, so the first one is destroyed before the second
    // signal's is built; two at once would throw.
    SignalWatch watch;
    std::unique_ptr<Env> env = NewPosixEnv();
    EXPECT_FALSE(watch.StopRequested());
    // raise returns only after the handler has run in this thread, so the byte is already in the
    // pipe and Poll need not wait out its long timeout.
    ASSERT_EQ(raise(sig), 0);
    std::vector<PollItem> items = {{.fd = watch.Fd(), .want_read = true}};
    ASSERT_TRUE(env->Poll(&items, 120000).ok());
    EXPECT_TRUE(items[0].readable) << sig;
    EXPECT_TRUE(watch.StopRequested());
    EXPECT_TRUE(watch.StopRequested()) << "a stop stays asked for";
    EXPECT_FALSE(watch.TakeDumpRequest());
    // Set to true beforehand so that the check below proves Poll itself cleared it.
    items[0].readable = true;
    ASSERT_TRUE(env->Poll(&items, 0).ok());
    EXPECT_FALSE(items[0].readable) << "asking drains the wake-up";
  }
}

TEST(SignalWatchTest, TheDumpSignalIsTakenOnceAndBrokenPipesAreWriteErrors) {
  SignalWatch watch;
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_TRUE(watch.TakeDumpRequest());
  EXPECT_FALSE(watch.TakeDumpRequest());
  EXPECT_FALSE(watch.StopRequested());

  // The watch's constructor ignores SIGPIPE, so this write returns -1 instead of killing the test.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  close(fds[1]);

  EXPECT_THROW(SignalWatch second, std::logic_error);
}

TEST(SignalWatchTest, AChildStartsWithDefaultDispositions) {
  SignalWatch watch;
  std::unique_ptr<Env> env = NewPosixEnv();
  ChildLaunch child;
  child.program = "/bin/sh";
  // The shell signals itself; reaching exit 0 would mean SIGTERM had not ended it.
  child.args = {"-c", "kill -TERM $$; exit 0"};
  ChildResult r;
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.signal, SIGTERM) << "the door's handler is not the child's";
  EXPECT_FALSE(watch.StopRequested());
}

}  // namespace
}  // namespace jolto
