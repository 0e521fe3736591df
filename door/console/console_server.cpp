// The console's socket and its watchers.
#include "door/console/console_server.h"

#include <algorithm>

#include "common/host/local_socket.h"

namespace jolto {
namespace {

// Connections taken in one Service, and bytes read from one watcher in one Service: a watcher
// cannot keep the door busy for longer than that at a time.
constexpr int kAcceptsPerService = 4;
constexpr size_t kReceivePerService = 512;

constexpr std::string_view kByeEnded = "The door has ended";
constexpr std::string_view kByeBehind = "Dropped by the door: this watcher fell too far behind";
constexpr std::string_view kByeMalformed = "Closed by the door: a malformed message";
constexpr std::string_view kByeFull = "The door has as many watchers as it takes";
constexpr std::string_view kByeBusy = "The door is busy with other connections";
constexpr std::string_view kByeUser = "Only the door's own user and root may watch it";
constexpr std::string_view kByeVersion = "This door speaks another watcher version";
constexpr std::string_view kByeHello = "No hello in time";
constexpr std::string_view kNoticeShell = "Alt-J refused: no shell from a watcher";
constexpr char kNoticeBehind[] = "Console watcher dropped: too far behind";
constexpr char kNoticeMalformed[] = "Console watcher closed: malformed message";

}  // namespace

// One connection, from accept to removal. It begins in kHello, and its hello moves it to kWatching
// or kListing. kClosed is final: the entry then stays in the list with fd -1 until Sweep takes it
// out.
struct ConsoleServer::Watcher {
  enum class State { kHello, kWatching, kListing, kClosed };

  int fd = -1;
  State state = State::kHello;
  uint64_t connected_ms = 0;
  FrameReader in{WatcherFrameAllowed};
  std::string out;
  size_t out_at = 0;
  // What this watcher was last sent; 0 is a row never sent.
  std::array<uint64_t, kScreenRows> sent_rows{};
  // Columns and rows count from 1, so 0 matches no cursor and the first Publish sends its
  // position.
  int sent_column = 0;
  int sent_row = 0;
  bool bells_known = false;
  uint64_t sent_bells = 0;
  // Rows changed on the screen since this watcher last took anything.
  uint64_t behind = 0;

  size_t queued() const { return out.size() - out_at; }
};

Status ConsoleServer::Open(Env& env, const std::string& work_dir, KeySink keys, NoticeSink& notices,
                           std::unique_ptr<ConsoleServer>* server) {
  // An old server goes first: its destructor removes the socket at its path, which could be the
  // very path about to be made.
  server->reset();
  std::string path = work_dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kConsoleSocketName;
  int fd = -1;
  Status listened = ListenLocalSocket(path, &fd);
  if (!listened.ok()) return listened;
  server->reset(new ConsoleServer(env, std::move(path), fd, std::move(keys), notices));
  return Status::Ok();
}

ConsoleServer::ConsoleServer(Env& env, std::string path, int listen_fd, KeySink keys,
                             NoticeSink& notices)
    : env_(env),
      path_(std::move(path)),
      listen_fd_(listen_fd),
      keys_(std::move(keys)),
      notices_(notices) {}

ConsoleServer::~ConsoleServer() {
  Close(kByeEnded);
}

// The details stay in info_ for watchers still to come; those already watching get them at once.
// Queue may drop one that has no room, hence the Sweep.
void ConsoleServer::SetCaller(const std::string& name, uint8_t line) {
  info_.name = name;
  info_.line = line;
  for (auto& w : watchers_) {
    if (w->state == Watcher::State::kWatching) Queue(*w, InfoFrame(info_));
  }
  Sweep();
}

void ConsoleServer::AddPollItems(std::vector<PollItem>* items) const {
  // While accepting is paused the listening socket stays out of the poll, since a connection still
  // waiting would make it readable and end every wait at once.
  if (listen_fd_ >= 0 && env_.MonotonicMs() >= accept_paused_until_) {
    PollItem item;
    item.fd = listen_fd_;
    item.want_read = true;
    items->push_back(item);
  }
  for (const auto& w : watchers_) {
    PollItem item;
    item.fd = w->fd;
    item.want_read = true;
    // An idle socket is nearly always writable, so asking with nothing queued would wake the poll
    // for nothing.
    item.want_write = w->queued() > 0;
    items->push_back(item);
  }
}

void ConsoleServer::Service() {
  Accept();
  const uint64_t now = env_.MonotonicMs();
  for (auto& w : watchers_) {
    if (w->state == Watcher::State::kClosed) continue;
    Receive(*w);
    // Tested after Receive, so a hello that has just been read still counts, however late; half a
    // hello does not stop the clock.
    if (w->state == Watcher::State::kHello && now > w->connected_ms + kHelloMs) {
      Drop(*w, kByeHello, "");
    }
    if (w->state != Watcher::State::kClosed) Flush(*w);
    // A listing is done once its answer is out.
    if (w->state == Watcher::State::kListing && w->queued() == 0) Drop(*w, {}, "");
  }
  Sweep();
}

void ConsoleServer::Accept() {
  if (env_.MonotonicMs() < accept_paused_until_) return;
  for (int n = 0; n < kAcceptsPerService && listen_fd_ >= 0; ++n) {
    int fd = -1;
    uint32_t uid = 0;
    if (!AcceptLocalSocket(listen_fd_, &fd, &uid).ok()) {
      // Most likely the descriptor table is full; the door's own work frees descriptors soon.
      accept_paused_until_ = env_.MonotonicMs() + kAcceptPauseMs;
      return;
    }
    if (fd < 0) return;
    auto w = std::make_unique<Watcher>();
    w->fd = fd;
    w->connected_ms = env_.MonotonicMs();
    watchers_.push_back(std::move(w));
    Watcher& added = *watchers_.back();
    // The new entry is already in the list, so the size test lets in kMaxConnections and turns
    // away the next. Entries dropped but not yet swept count too.
    if (!LocalPeerAllowed(uid)) {
      Drop(added, kByeUser, "");
    } else if (watchers_.size() > kMaxConnections) {
      Drop(added, kByeBusy, "");
    }
  }
}

void ConsoleServer::Receive(Watcher& w) {
  char buf[kReceivePerService];
  size_t got = 0;
  bool eof = false;
  if (!ReceiveSome(w.fd, buf, sizeof buf, &got, &eof).ok() || eof) {
    // The watcher has detached (or its end failed): nothing to tell anyone.
    Drop(w, {}, "");
    return;
  }
  w.in.Feed(buf, got);
  WatchFrame frame;
  for (;;) {
    const FrameReader::Result r = w.in.Next(&frame);
    if (r == FrameReader::Result::kNeedMore) return;
    if (r == FrameReader::Result::kBad) {
      Drop(w, kByeMalformed, kNoticeMalformed);
      return;
    }
    Handle(w, frame);
    if (w.state == Watcher::State::kClosed) return;
  }
}

// A break means that the frame does not fit the watcher's state or that its contents are out of
// range, and leads to the malformed drop at the end; handled frames return. A key before the hello
// or a second hello goes that way.
void ConsoleServer::Handle(Watcher& w, const WatchFrame& frame) {
  switch (static_cast<WatcherMessage>(frame.type)) {
    case WatcherMessage::kHello: {
      if (w.state != Watcher::State::kHello) break;
      const WatchHello hello = DecodeHello(frame);
      // The version is judged before the request, so a watcher of another version is told about
      // that and not called malformed.
      if (hello.version != kWatchVersion) {
        Drop(w, kByeVersion, "");
        return;
      }
      if (hello.request == static_cast<uint8_t>(WatchRequest::kList)) {
        w.state = Watcher::State::kListing;
        Queue(w, InfoFrame(info_));
        return;
      }
      if (hello.request != static_cast<uint8_t>(WatchRequest::kWatch)) break;
      // This watcher is still in kHello and so not counted itself; listings do not count either.
      if (Watchers() >= kMaxWatchers) {
        Drop(w, kByeFull, "");
        return;
      }
      w.state = Watcher::State::kWatching;
      Queue(w, InfoFrame(info_));
      return;
    }
    case WatcherMessage::kKey: {
      if (w.state != Watcher::State::kWatching) break;
      const std::optional<LocalKey> key = DecodeKey(frame);
      if (!key.has_value()) break;
      // The shell would be the watcher's with the door's rights; only the sysop at the door's
      // own keyboard may open it.
      if (key->ch == 0 && key->scan == kScanAltJ) {
        Queue(w, TextFrame(DoorMessage::kNotice, kNoticeShell));
        return;
      }
      // A key the sink refuses is lost, and the watcher is not told.
      static_cast<void>(keys_(*key));
      return;
    }
  }
  Drop(w, kByeMalformed, kNoticeMalformed);
}

void ConsoleServer::Queue(Watcher& w, const std::string& bytes) {
  if (w.state == Watcher::State::kClosed) return;
  // Only unsent bytes count. A frame that reaches the limit exactly still fits; one byte more
  // drops the watcher, as skipping a frame could leave its copy of the screen wrong.
  if (w.queued() + bytes.size() > kMaxQueuedBytes) {
    Drop(w, kByeBehind, kNoticeBehind);
    return;
  }
  if (w.out_at == w.out.size()) {
    w.out.clear();
    w.out_at = 0;
  }
  w.out += bytes;
}

void ConsoleServer::Flush(Watcher& w) {
  while (w.queued() > 0) {
    size_t sent = 0;
    if (!SendSome(w.fd, w.out.data() + w.out_at, w.queued(), &sent).ok()) {
      Drop(w, {}, "");
      return;
    }
    if (sent == 0) return;
    w.out_at += sent;
  }
  w.out.clear();
  w.out_at = 0;
}

// Closes the connection but keeps the entry, since callers may be walking watchers_; Sweep removes
// it later. An empty why sends no bye, and an empty notice shows nothing locally. The bye is
// appended directly, because Queue at its limit would call Drop again.
void ConsoleServer::Drop(Watcher& w, std::string_view why, const std::string& notice) {
  if (w.state == Watcher::State::kClosed) return;
  if (!why.empty()) {
    // The last word goes out only when the socket takes it now: the door waits for no one.
    w.out += TextFrame(DoorMessage::kBye, why);
    Flush(w);
  }
  CloseLocalSocket(w.fd);
  w.fd = -1;
  w.state = Watcher::State::kClosed;
  w.out.clear();
  w.out.shrink_to_fit();
  w.out_at = 0;
  if (!notice.empty()) notices_.LocalNotice(notice);
}

void ConsoleServer::Sweep() {
  std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& w) {
    return w->state == Watcher::State::kClosed;
  });
}

void ConsoleServer::Publish(const VirtualScreen& screen) {
  uint64_t changed = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    // Compared with the last Publish, not with any one watcher: a row rewritten five times in
    // between counts once, so a call adds at most 25.
    uint64_t& published = published_rows_[static_cast<size_t>(row - 1)];
    if (published != screen.RowVersion(row)) {
      published = screen.RowVersion(row);
      ++changed;
    }
  }
  for (auto& wp : watchers_) {
    Watcher& w = *wp;
    if (w.state != Watcher::State::kWatching) continue;
    // The second test also catches a watcher that has stopped reading while the socket still takes
    // bytes. Held back, it misses only the states in between: a row going from version 5 to 9 is
    // later sent once, as it then stands.
    if (w.queued() > 0 || UnreadBySocketPeer(w.fd) >= kUnreadHighWater) {
      w.behind += changed;
      if (w.behind > kMaxRowsBehind) Drop(w, kByeBehind, kNoticeBehind);
      continue;
    }
    w.behind = 0;
    std::string frames;
    for (int row = 1; row <= kScreenRows; ++row) {
      uint64_t& sent = w.sent_rows[static_cast<size_t>(row - 1)];
      if (sent == screen.RowVersion(row)) continue;
      frames += RowFrame(screen, row);
      sent = screen.RowVersion(row);
    }
    if (w.sent_column != screen.CursorColumn() || w.sent_row != screen.CursorRow()) {
      frames += CursorFrame(screen.CursorColumn(), screen.CursorRow());
      w.sent_column = screen.CursorColumn();
      w.sent_row = screen.CursorRow();
    }
    // A new watcher hears the bells from now on, not those before it came.
    if (w.bells_known && w.sent_bells != screen.Bells()) frames += BellFrame();
    w.bells_known = true;
    w.sent_bells = screen.Bells();
    if (frames.empty()) continue;
    Queue(w, frames);
    Flush(w);
  }
  Sweep();
}

// May run twice, as the destructor calls it again after an earlier Close: the list is then empty
// and listen_fd_ is -1, so the path is not removed a second time.
void ConsoleServer::Close(std::string_view why) {
  for (auto& w : watchers_) Drop(*w, why, "");
  watchers_.clear();
  if (listen_fd_ >= 0) {
    CloseLocalSocket(listen_fd_);
    listen_fd_ = -1;
    RemoveLocalSocket(path_);
  }
}

size_t ConsoleServer::Watchers() const {
  return static_cast<size_t>(std::count_if(watchers_.begin(), watchers_.end(), [](const auto& w) {
    return w->state == Watcher::State::kWatching;
  }));
}

// The largest single backlog, not the sum: 300 and 1200 bytes waiting give 1200.
size_t ConsoleServer::QueuedBytes() const {
  size_t most = 0;
  for (const auto& w : watchers_) most = std::max(most, w->queued());
  return most;
}

}  // namespace jolto
