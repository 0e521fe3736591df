// Signal dispositions and the self-pipe of the door's signal watch.
#include "common/host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace jolto {

namespace {

// A signal handler can reach nothing but globals: these are the watch's, set while one lives,
// and written only by the handler (flags) or by the watch's constructor and destructor.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_dump = 0;
volatile sig_atomic_t g_wake_fd = -1;
bool g_watching = false;

void OnSignal(int sig) {
  int saved = errno;
  if (sig == SIGUSR1) {
    g_dump = 1;
  } else {
    g_stop = 1;
  }
  int fd = g_wake_fd;
  if (fd >= 0) {
    char byte = 0;
    // A full pipe already wakes the door; nothing more to say.
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int kWatched[] = {SIGHUP, SIGTERM, SIGUSR1};

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // File reads and writes carry on after a signal; the door's waits return through the pipe.
  sa.sa_flags = SA_RESTART;
  if (::sigaction(sig, &sa, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction");
  }
}

}  // namespace

void IgnoreBrokenPipes() {
  ::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::SignalWatch() {
  if (g_watching) throw std::logic_error("a second signal watch");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_stop = 0;
  g_dump = 0;
  g_wake_fd = write_fd_;
  g_watching = true;
  IgnoreBrokenPipes();
  for (int sig : kWatched) SetHandler(sig, OnSignal);
}

SignalWatch::~SignalWatch() {
  for (int sig : kWatched) ::signal(sig, SIG_DFL);
  g_wake_fd = -1;
  g_watching = false;
  ::close(read_fd_);
  ::close(write_fd_);
}

void SignalWatch::Drain() {
  char buf[64];
  while (::read(read_fd_, buf, sizeof buf) > 0) {
  }
}

bool SignalWatch::StopRequested() {
  Drain();
  return g_stop != 0;
}

bool SignalWatch::TakeDumpRequest() {
  Drain();
  if (g_dump == 0) return false;
  g_dump = 0;
  return true;
}

}  // namespace jolto
