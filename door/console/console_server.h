// The door's local screen offered to watchers on a Unix-domain socket in its work directory:
// the sysop's jolto-watch attaches from any terminal of the machine, sees the whole screen and
// then every change, and types keys as though at the door's local keyboard. The socket is the
// door user's alone (mode 0600, and the peer's user checked). Nothing a watcher does can hold
// the door up or grow its memory: every socket is non-blocking, a watcher that reads slowly is
// sent the screen as it stands once it catches up, and one that has stopped reading is dropped.
// What arrives on the socket is untrusted: a bad frame closes that watcher only, and no key from
// a watcher opens the shell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/host/notice.h"
#include "door/console/console_protocol.h"
#include "door/console/local_key.h"
#include "door/console/virtual_screen.h"

namespace jolto {

inline constexpr char kConsoleSocketName[] = "console.sock";

class ConsoleServer {
 public:
  // Attached watchers at once; a connection beyond them is told so and closed.
  static constexpr size_t kMaxWatchers = 8;
  // Connections at once in any state, listings and hellos included.
  static constexpr size_t kMaxConnections = 16;
  // A watcher is sent nothing new while this much it was sent lies unread in its socket, so the
  // rows it is sent next are the screen as it then stands.
  static constexpr size_t kUnreadHighWater = 64 * 1024;
  // Rows of the screen that may change while a watcher reads nothing before it counts as too
  // far behind and is dropped: two hundred whole screens.
  static constexpr uint64_t kMaxRowsBehind = 200 * kScreenRows;
  // The most the door holds for any one watcher beyond what its socket holds.
  static constexpr size_t kMaxQueuedBytes = 16 * 1024;
  // A connection that has not said hello by then is closed.
  static constexpr uint64_t kHelloMs = 10000;
  // After a connection could not be taken (no descriptor free), the listening socket is left
  // out of the waits this long: the connection still waiting would end every wait at once.
  static constexpr uint64_t kAcceptPauseMs = 1000;

  // Takes a key typed on a watcher; false when the door's keyboard buffer is full, and the key
  // is lost as on a PC whose buffer is full.
  using KeySink = std::function<bool(LocalKey)>;

  // Listens on work_dir + kConsoleSocketName. A failure, with the reason in its message, when it
  // cannot: the door then runs unwatched, as it would without this. Dropped watchers are noted
  // on notices.
  static Status Open(Env& env, const std::string& work_dir, KeySink keys, NoticeSink& notices,
                     std::unique_ptr<ConsoleServer>* server);
  // Closes as Close("The door has ended") does.
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Who the watchers are told the caller is: the name and the line (0 the local console, n COMn).
  void SetCaller(const std::string& name, uint8_t line);

  // The listening socket (except for kAcceptPauseMs after a connection could not be taken) and
  // every connection, for the door's single wait; after every wait, Service takes in
  // connections and keys and sends what waits, without ever blocking.
  void AddPollItems(std::vector<PollItem>* items) const;
  void Service();
  // Sends each attached watcher what changed on the screen since it was last sent it (all of it
  // to a new watcher); the door calls it before every wait. With no watcher it costs a look at
  // the row numbers.
  void Publish(const VirtualScreen& screen);

  // Says why to every watcher, closes every connection, stops listening and removes the socket
  // file. Nothing after it does anything.
  void Close(std::string_view why);

  const std::string& path() const { return path_; }
  // Watchers attached now.
  size_t Watchers() const;
  // The most the door holds now for any one watcher.
  size_t QueuedBytes() const;

 private:
  struct Watcher;

  ConsoleServer(Env& env, std::string path, int listen_fd, KeySink keys, NoticeSink& notices);
  void Accept();
  void Receive(Watcher& w);
  void Handle(Watcher& w, const WatchFrame& frame);
  void Queue(Watcher& w, const std::string& bytes);
  void Flush(Watcher& w);
  // Sends why as the last frame if it fits, closes, and notes notice locally when not empty.
  void Drop(Watcher& w, std::string_view why, const std::string& notice);
  void Sweep();

  Env& env_;
  std::string path_;
  int listen_fd_ = -1;
  KeySink keys_;
  NoticeSink& notices_;
  DoorInfo info_;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  // While the monotonic clock is below this, connections are not taken or waited for.
  uint64_t accept_paused_until_ = 0;
  // The row numbers as of the last Publish, to count the rows each Publish finds changed.
  std::array<uint64_t, kScreenRows> published_rows_{};
};

}  // namespace jolto
