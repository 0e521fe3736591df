// For the caller line's tests: the far end of a line (a pty master, a socket peer, pipes) read
// and written without blocking, and waits on the line as the door makes them, each ending on a
// condition or after a generous deadline.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "door/line/caller_line.h"

namespace jolto::testing {

constexpr uint64_t kLineDeadlineMs = 10000;

inline void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Appends what the far end can read now.
inline void ReadAvailable(int fd, std::string* got) {
  char buf[4096];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) return;
    got->append(buf, static_cast<size_t>(r));
  }
}

inline void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Bytes waiting to be read on fd (the line's own descriptor, seen from the test).
inline int Pending(int fd) {
  int n = 0;
  ::ioctl(fd, FIONREAD, &n);
  return n;
}

// Waits on the line's descriptors (and the far end's, when given) and services the line until
// done holds; false when the deadline passed first.
inline bool PumpUntil(Env& env, CallerLine& line, const std::function<bool()>& done,
                      int far_fd = -1) {
  uint64_t deadline = env.MonotonicMs() + kLineDeadlineMs;
  while (!done()) {
    if (env.MonotonicMs() > deadline) return false;
    std::vector<PollItem> items;
    line.AddPollItems(&items);
    if (far_fd >= 0) {
      PollItem far;
      far.fd = far_fd;
      far.want_read = true;
      items.push_back(far);
    }
    if (!env.Poll(&items, 20).ok()) return false;
    line.Service();
  }
  return true;
}

// Waits, without servicing the line, until done holds; false when the deadline passed first.
inline bool WaitUntil(Env& env, const std::function<bool()>& done) {
  uint64_t deadline = env.MonotonicMs() + kLineDeadlineMs;
  while (!done()) {
    if (env.MonotonicMs() > deadline) return false;
    std::vector<PollItem> none;
    if (!env.Poll(&none, 5).ok()) return false;
  }
  return true;
}

// Reads from the far end, servicing the line, until n bytes have come.
inline std::string ReadFar(Env& env, CallerLine& line, int far_fd, size_t n) {
  std::string got;
  PumpUntil(
      env, line,
      [&] {
        ReadAvailable(far_fd, &got);
        return got.size() >= n;
      },
      far_fd);
  return got;
}

}  // namespace jolto::testing
