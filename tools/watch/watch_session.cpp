// The attached watcher's loop.
#include "tools/watch/watch_session.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "common/host/local_socket.h"
#include "door/console/console_protocol.h"
#include "door/console/terminal_view.h"
#include "door/console/watch_mirror.h"
#include "tools/watch/door_list.h"
#include "tools/watch/watch_display.h"

namespace jolto {
namespace {

// Keys not yet taken by the door: beyond this the sysop is typing into a door that has stopped
// reading, and the keys are lost.
constexpr size_t kMaxUnsentKeys = 4096;
// What is taken in from the door before the terminal is drawn again: a busy door's output is
// drawn as it stands, not replayed.
constexpr size_t kReceivePerTurn = 256 * 1024;

class Session {
 public:
  Session(Env& env, int fd, std::string label) : env_(env), fd_(fd), label_(std::move(label)) {}
  ~Session() { CloseLocalSocket(fd_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits for the door's first word before any terminal is taken, so a refusal is said plainly.
  bool Greet(WatchEnd* end) {
    const uint64_t deadline = env_.MonotonicMs() + kDoorAnswerMs;
    while (!mirror_.info().has_value()) {
      const uint64_t now = env_.MonotonicMs();
      if (now >= deadline) {
        *end = {1, "The door on " + label_ + " does not answer"};
        return false;
      }
      std::vector<PollItem> items(1);
      items[0].fd = fd_;
      items[0].want_read = true;
      if (!env_.Poll(&items, static_cast<int>(deadline - now)).ok()) {
        *end = {1, "jolto-watch: the wait failed"};
        return false;
      }
      if (!Receive(end)) return false;
    }
    return true;
  }

  WatchEnd Run() {
    WatchEnd end;
    std::unique_ptr<TerminalView> view;
    if (Status opened = TerminalView::Open({}, &view); !opened.ok()) {
      return {1, "needs a terminal: " + opened.message()};
    }
    line_ = label_ + ": " + CallerText(*mirror_.info()) +
            ".  Ctrl-] detaches; other keys go to the door.";
    for (;;) {
      // The line goes on the last row the terminal shows, so a small one shows it too.
      display_.SetLine(line_, std::min(view->Rows(), kScreenRows));
      display_.Update(mirror_.screen());
      view->Present(display_.screen());
      std::vector<PollItem> items(2);
      items[0].fd = view->fd();
      items[0].want_read = true;
      items[1].fd = fd_;
      items[1].want_read = true;
      items[1].want_write = unsent_.size() > 0;
      if (!env_.Poll(&items, -1).ok()) return {1, "the wait failed"};
      std::deque<LocalKey> keys;
      view->ReadKeys(&keys);
      for (const LocalKey& key : keys) {
        if (key.ch == kDetachKey && key.scan == 0) {
          return {0, "Detached from " + label_ + "; the door goes on."};
        }
        line_.clear();
        if (unsent_.size() < kMaxUnsentKeys) unsent_ += KeyFrame(key);
      }
      if (!Receive(&end)) return end;
      if (!Send()) return {1, "The door on " + label_ + " has gone"};
    }
  }

 private:
  // Takes in what the door has sent; false, with *end said, once the watch is over.
  bool Receive(WatchEnd* end) {
    size_t taken = 0;
    while (taken < kReceivePerTurn) {
      char buf[16384];
      size_t got = 0;
      bool eof = false;
      if (!ReceiveSome(fd_, buf, sizeof buf, &got, &eof).ok()) eof = true;
      reader_.Feed(buf, got);
      taken += got;
      WatchFrame frame;
      for (;;) {
        const FrameReader::Result r = reader_.Next(&frame);
        if (r == FrameReader::Result::kNeedMore) break;
        if (r == FrameReader::Result::kBad) {
          *end = {1, "The door on " + label_ + " sent a malformed message"};
          return false;
        }
        std::string text;
        switch (mirror_.Apply(frame, &text)) {
          case WatchMirror::Outcome::kApplied:
            if (mirror_.info().has_value() && mirror_.info()->version != kWatchVersion) {
              *end = {1, "The door on " + label_ + " speaks another watcher version"};
              return false;
            }
            break;
          case WatchMirror::Outcome::kNotice:
            line_ = text;
            break;
          case WatchMirror::Outcome::kBye:
            *end = {0, label_ + ": " + text};
            return false;
          case WatchMirror::Outcome::kBad:
            *end = {1, "The door on " + label_ + " sent a malformed message"};
            return false;
        }
      }
      if (eof) {
        *end = {1, "The door on " + label_ + " has gone"};
        return false;
      }
      if (got == 0) break;
    }
    return true;
  }

  bool Send() {
    while (!unsent_.empty()) {
      size_t sent = 0;
      if (!SendSome(fd_, unsent_.data(), unsent_.size(), &sent).ok()) return false;
      if (sent == 0) break;
      unsent_.erase(0, sent);
    }
    return true;
  }

  Env& env_;
  int fd_;
  std::string label_;
  FrameReader reader_{DoorFrameAllowed};
  WatchMirror mirror_;
  WatchDisplay display_;
  std::string unsent_;
  // The watcher's own line: how to detach, then the door's latest word, until the next key.
  std::string line_;
};

}  // namespace

WatchEnd WatchDoor(Env& env, const std::string& socket, const std::string& label) {
  int fd = -1;
  if (Status connected = ConnectLocalSocket(socket, &fd); !connected.ok()) {
    return {1, "Cannot watch " + label + ": " + connected.message()};
  }
  Session session(env, fd, label);
  const std::string hello = HelloFrame(WatchRequest::kWatch);
  size_t sent = 0;
  if (!SendSome(fd, hello.data(), hello.size(), &sent).ok() || sent != hello.size()) {
    return {1, "Cannot watch " + label + ": the door has gone"};
  }
  WatchEnd end;
  if (!session.Greet(&end)) {
    // Turned away before the watch began.
    end.exit_code = 1;
    return end;
  }
  return session.Run();
}

}  // namespace jolto
