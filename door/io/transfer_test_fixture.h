// For the tests and the benchmark of protocol runs: the caller's side of a real transfer. The
// door's line is a pseudo-terminal's slave opened as JOLTO_COM1 names it, or a socket, and the
// caller runs lrzsz at the far end (the master, or the socket's peer) through a terminal program
// of the test's, which may speak telnet.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/host/env.h"
#include "common/testing/bbs_test_support.h"
#include "door/line/caller_line.h"
#include "door/line/open_caller_line.h"

namespace jolto::testing {

inline constexpr uint64_t kTransferDeadlineMs = 120000;

// A pseudo-terminal whose slave nobody has open yet: the door opens it by name.
struct PtyPair {
  PtyPair() { Reopen(); }
  ~PtyPair() { CloseMaster(); }
  // A new pair, for the next caller.
  void Reopen() {
    CloseMaster();
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    slave_path.clear();
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
      slave_path = ::ptsname(master);
    }
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  void CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }

  int master = -1;
  std::string slave_path;
};

// The door's line on COM1 as JOLTO_COM1 says, taken for the door as at start-up.
inline std::unique_ptr<CallerLine> OpenCom1(VarEnv& env, const std::string& value) {
  env.vars["JOLTO_COM1"] = value;
  RecordingSink notices;
  std::unique_ptr<CallerLine> line = OpenCallerLine(env, notices, 1);
  EXPECT_TRUE(notices.notices.empty()) << notices.notices[0];
  line->ComInit();
  line->ComSetFlowControl(2);
  return line;
}

// Bytes no line may change: random data of the given size, or (rich) a mix heavy in 0xFF (the
// telnet escape), the protocols' control bytes (CAN, XON, XOFF, DLE), CR LF and CR NUL.
inline std::string PacketBytes(size_t size, bool rich, uint32_t seed = 1976) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  const char specials[] = {'\xff', '\xff', '\x18', '\x11', '\x13', '\x10', '\r', '\n', '\0', '@'};
  for (size_t i = 0; i < size; ++i) {
    auto r = static_cast<uint32_t>(random());
    bytes[i] =
        rich && (r & 1) != 0 ? specials[(r >> 8) % sizeof specials] : static_cast<char>(r >> 16);
  }
  return bytes;
}

// The caller's transfer program: lrzsz's, in dir, on pipes, with its standard error in dir's
// "caller.log". A terminal program runs it so too: lrzsz straight on a pseudo-terminal flushes
// the terminal as it exits and drops its last bytes.
class CallerProgram {
 public:
  CallerProgram(Env& env, const std::string& program, const std::vector<std::string>& args,
                const std::string& dir)
      : env_(env) {
    ChildLaunch launch;
    launch.program = "/usr/bin/" + program;
    launch.args = args;
    launch.working_dir = dir;
    int log = ::open((dir + "caller.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int child_in = -1, child_out = -1;
    EXPECT_TRUE(env.MakePipe(PipeDirection::kToChild, &in_, &child_in).ok());
    EXPECT_TRUE(env.MakePipe(PipeDirection::kFromChild, &out_, &child_out).ok());
    launch.fds = {child_in, child_out, log};
    EXPECT_EQ(env.StartChild(launch, &child_), 0) << program;
    ::close(log);
    ::close(child_in);
    ::close(child_out);
  }
  ~CallerProgram() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  CallerProgram(const CallerProgram&) = delete;
  CallerProgram& operator=(const CallerProgram&) = delete;

  // Its exit code, -2 after a signal, or -100 when it has not ended by the deadline.
  int Wait() {
    ChildResult result;
    uint64_t deadline = env_.MonotonicMs() + kTransferDeadlineMs;
    while (!child_->TryWait(&result)) {
      if (env_.MonotonicMs() > deadline) return -100;
      std::vector<PollItem> items;
      if (child_->WaitFd() >= 0) {
        items.push_back(PollItem{.fd = child_->WaitFd(), .want_read = true});
      }
      if (!env_.Poll(&items, 100).ok()) return -100;
    }
    return result.exit_code;
  }
  void Kill() { child_->Kill(); }
  // SIGTERM, which lrzsz takes as its user's Ctrl-C: it cancels the transfer as it ends.
  void Terminate() { child_->Terminate(); }
  int in_fd() const { return in_; }
  int out_fd() const { return out_; }
  void CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

 private:
  Env& env_;
  std::unique_ptr<ChildProcess> child_;
  int in_ = -1;
  int out_ = -1;
};

// The caller's terminal program, in a thread of its own: it carries bytes between the line's
// far end (a pseudo-terminal's master, or a socket) and the caller's transfer program, until
// the program's output has ended (lrzsz ends with it) and gone out, or Stop. With telnet it
// speaks the protocol through libtelnet: it answers the door's negotiation (binary both ways,
// the door's echo, no go-aheads) and escapes 0xFF on the way out.
class CallerTerminal {
 public:
  CallerTerminal(int far_fd, CallerProgram& program, bool telnet)
      : far_fd_(far_fd), program_(program) {
    ::fcntl(far_fd_, F_SETFL, ::fcntl(far_fd_, F_GETFL) | O_NONBLOCK);
    if (telnet) telnet_ = telnet_init(kOptions, &CallerTerminal::OnEvent, 0, this);
    thread_ = std::thread([this] { Loop(); });
  }
  ~CallerTerminal() {
    Stop();
    if (telnet_ != nullptr) telnet_free(telnet_);
  }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;
  void Stop() {
    stop_ = true;
    Join();
  }
  // Until the program has ended and its last bytes have crossed.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr telnet_telopt_t kOptions[] = {
      {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
      {-1, 0, 0},
  };

  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto* terminal = static_cast<CallerTerminal*>(self);
    if (event->type == TELNET_EV_DATA) {
      terminal->to_program_.append(event->data.buffer, event->data.size);
    } else if (event->type == TELNET_EV_SEND) {
      terminal->to_far_.append(event->data.buffer, event->data.size);
    }
  }

  void FromFar(const char* bytes, size_t n) {
    if (telnet_ != nullptr) {
      telnet_recv(telnet_, bytes, n);
    } else {
      to_program_.append(bytes, n);
    }
  }
  void FromProgram(const char* bytes, size_t n) {
    if (telnet_ != nullptr) {
      telnet_send(telnet_, bytes, n);
    } else {
      to_far_.append(bytes, n);
    }
  }

  void Loop() {
    char buf[16384];
    bool out_eof = false;
    while (!stop_) {
      struct pollfd fds[3] = {{far_fd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLOUT, 0}};
      if (!to_far_.empty()) fds[0].events |= POLLOUT;
      if (!out_eof) fds[1].fd = program_.out_fd();
      if (!to_program_.empty()) fds[2].fd = program_.in_fd();
      ::poll(fds, 3, 20);
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(far_fd_, buf, sizeof buf);
        // The door's end is gone.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        if (n > 0) FromFar(buf, static_cast<size_t>(n));
      }
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(program_.out_fd(), buf, sizeof buf);
        if (n > 0) FromProgram(buf, static_cast<size_t>(n));
        if (n == 0) out_eof = true;
      }
      if (!to_program_.empty() && program_.in_fd() >= 0) {
        ssize_t n = ::write(program_.in_fd(), to_program_.data(), to_program_.size());
        if (n > 0) to_program_.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno == EPIPE) {
          program_.CloseInput();
          to_program_.clear();
        }
      }
      if (!to_far_.empty()) {
        ssize_t n = ::write(far_fd_, to_far_.data(), to_far_.size());
        if (n > 0) to_far_.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno != EAGAIN) return;
      }
      if (out_eof && to_far_.empty()) return;
    }
  }

  int far_fd_;
  CallerProgram& program_;
  telnet_t* telnet_ = nullptr;
  std::string to_far_;
  std::string to_program_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The caller's lrzsz program straight on a pseudo-terminal of its own, and the caller's terminal
// program carrying that terminal to the line's far end, in a thread of its own, until the
// program has ended and what it left on its terminal has crossed, or Stop. This is how a caller
// bridges his transfer program with socat; lrzsz flushes its terminal as it exits, so the last
// bytes it wrote (a sender's closing "OO") never cross. The program starts with first, what
// the terminal had read from the line before; once it has ended, nothing more is read there.
class PtyBridgedProgram {
 public:
  PtyBridgedProgram(Env& env, const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir, int far_fd, std::string first = {})
      : env_(env), far_fd_(far_fd), first_(std::move(first)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(::grantpt(master_), 0);
    EXPECT_EQ(::unlockpt(master_), 0);
    const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    ChildLaunch launch;
    launch.program = "/usr/bin/" + program;
    launch.args = args;
    launch.working_dir = dir;
    const int log =
        ::open((dir + "caller.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.fds = {slave, slave, log};
    EXPECT_EQ(env.StartChild(launch, &child_), 0) << program;
    ::close(log);
    ::close(slave);
    SetNonBlocking(master_);
    SetNonBlocking(far_fd_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~PtyBridgedProgram() {
    Stop();
    ::close(master_);
  }
  PtyBridgedProgram(const PtyBridgedProgram&) = delete;
  PtyBridgedProgram& operator=(const PtyBridgedProgram&) = delete;

  void Stop() {
    stop_ = true;
    Join();
  }
  // Until the program has ended and its last bytes have crossed.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Its exit code, or -100 when it has not ended by the deadline.
  int Wait() {
    ChildResult result;
    const uint64_t deadline = env_.MonotonicMs() + kTransferDeadlineMs;
    while (!child_->TryWait(&result)) {
      if (env_.MonotonicMs() > deadline) return -100;
      ::poll(nullptr, 0, 20);
    }
    return result.exit_code;
  }

 private:
  static void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

  void Loop() {
    char buf[16384];
    std::string to_far, to_program = first_;
    bool program_gone = false;
    while (!stop_) {
      struct pollfd fds[2] = {{master_, POLLIN, 0}, {far_fd_, POLLIN, 0}};
      if (!to_program.empty()) fds[0].events |= POLLOUT;
      if (!to_far.empty()) fds[1].events |= POLLOUT;
      if (program_gone) {
        fds[0].fd = -1;
        fds[1].events = POLLOUT;
      }
      ::poll(fds, 2, 20);
      if (!program_gone && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) to_far.append(buf, static_cast<size_t>(n));
        // Its terminal closed: the program has ended.
        if (n < 0 && errno != EAGAIN && errno != EINTR) program_gone = true;
      }
      if (!program_gone && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = ::read(far_fd_, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        if (n > 0) to_program.append(buf, static_cast<size_t>(n));
      }
      if (!to_program.empty() && !program_gone) {
        const ssize_t n = ::write(master_, to_program.data(), to_program.size());
        if (n > 0) to_program.erase(0, static_cast<size_t>(n));
      }
      if (!to_far.empty()) {
        const ssize_t n = ::write(far_fd_, to_far.data(), to_far.size());
        if (n > 0) to_far.erase(0, static_cast<size_t>(n));
        if (n < 0 && errno != EAGAIN) return;
      }
      if (program_gone && to_far.empty()) return;
    }
  }

  Env& env_;
  int far_fd_;
  std::string first_;
  int master_ = -1;
  std::unique_ptr<ChildProcess> child_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace jolto::testing
