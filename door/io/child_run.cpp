// Child programs through the host's process start, their output through pipes, the protocol
// relay, and the door's failure texts.
#include "door/io/child_run.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>

#include "common/fatal_error.h"
#include "door/io/zmodem_finish.h"

namespace jolto {

namespace {

// As much as the line's transmit buffer holds, so one read from the child fills it and the
// kernel gets large writes.
constexpr size_t kRelayChunk = 16384;
// How often the watch is asked when nothing else wakes the wait.
constexpr uint64_t kWatchEveryMs = 250;
// A protocol asked to end gets this long before it is killed.
constexpr uint64_t kTerminateGraceMs = 2000;
// After the child has ended, output still open but silent this long is held by a program it
// left behind, which the door does not wait for.
constexpr uint64_t kDrainIdleMs = 2000;
// The door's output draining before a protocol starts is looked at this often.
constexpr int kOutputDrainPollMs = 20;
// A receiving protocol may take in twice the size limit (framing and escaping at their worst)
// and this much besides before the caller is taken to be filling the disk with many files.
constexpr uint64_t kReceiveSlack = 65536;
// A receiver that has answered the end of the session, all its output gone out, and nothing
// from the caller for this long: the caller's program has ended.
constexpr uint64_t kSessionOverQuietMs = 1000;
// How often a receiver's directory is looked at for a file that has reached the size limit.
constexpr uint64_t kLimitEveryMs = 250;
// What stops the caller's sending program once the door has ended the receiver: the cancel of
// Xmodem, Ymodem and Zmodem alike, then backspaces that wipe it off a terminal.
constexpr char kCancelTransfer[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

void CloseIfOpen(Env& env, int* fd) {
  if (*fd < 0) return;
  IgnoreStatus(env.CloseFd(*fd), "a pipe of the door's own, done with");
  *fd = -1;
}

void AddRead(std::vector<PollItem>* items, int fd) {
  PollItem item;
  item.fd = fd;
  item.want_read = true;
  items->push_back(item);
}

// The names of dir's files as large as the limit. One that is there after a run and was not
// before was cut there by the limit.
std::vector<std::string> FilesAtLimit(Env& env, const std::string& dir, uint64_t limit) {
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  if (limit == 0 || !env.ListDir(dir.empty() ? std::string("./") : dir, "*.*", &entries).ok()) {
    return names;
  }
  for (const DirEntry& e : entries) {
    if (!e.is_dir && e.size >= limit) names.push_back(e.name);
  }
  return names;
}

bool NewFileAtLimit(Env& env, const std::string& dir, uint64_t limit,
                    const std::vector<std::string>& before) {
  for (const std::string& name : FilesAtLimit(env, dir, limit)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) return true;
  }
  return false;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i > start) words.emplace_back(tail.substr(start, i - start));
  }
  return words;
}

uint64_t UploadSizeLimit(Env& env, NoticeSink& notice) {
  const std::string value = env.GetEnv("JOLTO_MAX_UPLOAD_KB");
  uint64_t kb = 0;
  const char* end = value.data() + value.size();
  auto parsed = std::from_chars(value.data(), end, kb);
  if (value.empty()) return kDefaultUploadLimitKb * 1024;
  if (parsed.ec != std::errc() || parsed.ptr != end || kb == 0 ||
      kb > std::numeric_limits<uint64_t>::max() / 1024) {
    notice.LocalNotice("JOLTO_MAX_UPLOAD_KB: \"" + value + "\" is not a size in KB; " +
                       std::to_string(kDefaultUploadLimitKb) + " is used");
    return kDefaultUploadLimitKb * 1024;
  }
  return kb * 1024;
}

// One child to run: what it is given, how the door waits for it, and how it ended.
struct ChildRunner::Job {
  ChildLaunch launch;
  const ChildWatch* watch = nullptr;
  // The door's ends of the child's pipes; -1 where there is none.
  int out_fd = -1;  // its standard output (with its standard error, for an archiver)
  int err_fd = -1;  // its standard error, apart (a protocol)
  int in_fd = -1;   // its standard input (a protocol)
  // The child's ends, closed as soon as it has them.
  std::vector<int> child_ends;
  // A protocol's output goes to the line and the line's input to it; else output to the sink.
  CallerLine* line = nullptr;
  // The caller gone ends the child.
  bool end_when_gone = false;
  // Bytes the caller may send to it; 0: no bound.
  uint64_t input_cap = 0;
  // A receiver, ended by the door once the session is over (see EndIfSessionOver).
  bool end_after_session = false;
  // A receiver's directory is watched for a file of this size (0: not watched); those named
  // were that large before it started.
  uint64_t file_limit = 0;
  std::vector<std::string> at_limit_before;

  ChildResult result;
  // The door ended it for the upload limit: a file reached it, or the caller sent far more.
  bool cap_hit = false;
  bool session_over = false;
};

namespace {

// Bytes on their way from one side to the other: read from the one into the buffer, and
// [at, end) of it not yet taken by the other.
class Pump {
 public:
  explicit Pump(size_t capacity) : buf_(capacity) {}

  bool empty() const { return at_ == end_; }
  // Where the next read goes, when the pump is empty.
  uint8_t* space() { return buf_.data(); }
  size_t capacity() const { return buf_.size(); }
  void Filled(size_t n) {
    at_ = 0;
    end_ = n;
  }
  const uint8_t* data() const { return buf_.data() + at_; }
  size_t size() const { return end_ - at_; }
  void Took(size_t n) { at_ += n; }

 private:
  std::vector<uint8_t> buf_;
  size_t at_ = 0;
  size_t end_ = 0;
};

// Ends a child that has to go: asked first, killed once its grace is over.
class EndTimer {
 public:
  bool started() const { return started_; }
  void Start(ChildProcess& child, uint64_t now) {
    child.Terminate();
    started_ = true;
    kill_at_ = now + kTerminateGraceMs;
  }
  void Check(ChildProcess& child, uint64_t now) {
    if (!started_ || now < kill_at_) return;
    child.Kill();
    kill_at_ = std::numeric_limits<uint64_t>::max();
  }
  // A wait must end by the kill.
  uint64_t Wake(uint64_t wake, uint64_t now) const {
    return started_ && kill_at_ > now ? std::min(wake, kill_at_) : wake;
  }

 private:
  bool started_ = false;
  uint64_t kill_at_ = 0;
};

}  // namespace

// The door's side of a running child, one wait after another: the child's output pumped to the
// line (or to the console), the line's input pumped to the child, its progress lines to the
// console, the watch asked, and the timer that ends it once the caller has gone. After the
// child has ended, its output is taken until its pipes close or fall silent.
class ChildRunner::Relay {
 public:
  Relay(Env& env, Job& job, ChildProcess& child, const ChildOutputSink& output)
      : env_(env), job_(job), child_(child), output_(output), line_(job.line) {}

  void Run() {
    for (;;) {
      uint64_t now = env_.MonotonicMs();
      if (!ended_ && child_.TryWait(&job_.result)) {
        ended_ = true;
        quiet_since_ = now;
        // Nothing more can reach it; what the caller sent meanwhile is stale.
        CloseIfOpen(env_, &job_.in_fd);
      }
      if (Drained(now)) return;
      // The carrier check may have emptied the line's buffer since the last put.
      PutToLine();
      const bool watch_ready = Wait(now);
      bool output_came = PumpOutput();
      PutToLine();
      output_came = PumpErrors() || output_came;
      // After the end, silence counts only while the door waits on the child, not on the line.
      if (ended_ && (output_came || !to_line_.empty())) quiet_since_ = env_.MonotonicMs();
      PumpInput();

      now = env_.MonotonicMs();
      if (!ended_) EndIfSessionOver(now);
      const bool gone = CallerGone(watch_ready, now);
      // Output left for a caller who is gone goes nowhere.
      if (ended_ && gone && job_.end_when_gone) return;
      if (!ended_) EndIfDue(gone, now);
    }
  }

 private:
  // The child has ended and everything it wrote is taken, or its output has stayed silent: a
  // program it left behind holds the pipe, and the door does not wait for that.
  bool Drained(uint64_t now) const {
    if (!ended_ || !to_line_.empty()) return false;
    return (job_.out_fd < 0 && job_.err_fd < 0) || now - quiet_since_ >= kDrainIdleMs;
  }

  // Until the line takes no more: then its transmit buffer is full, and a wait right after it
  // watches for room there.
  void PutToLine() {
    while (line_ != nullptr && !to_line_.empty()) {
      const size_t took = line_->ComPutBlock(to_line_.data(), to_line_.size());
      if (took == 0) break;
      to_line_.Took(took);
    }
  }

  // One wait over the child, its pipes, the line and the watch's descriptors; whether one of
  // the watch's is ready.
  bool Wait(uint64_t now) {
    items_.clear();
    const int wait_fd = ended_ ? -1 : child_.WaitFd();
    if (wait_fd >= 0) AddRead(&items_, wait_fd);
    if (job_.out_fd >= 0 && to_line_.empty()) AddRead(&items_, job_.out_fd);
    if (job_.err_fd >= 0) AddRead(&items_, job_.err_fd);
    if (job_.in_fd >= 0 && !to_child_.empty()) {
      PollItem item;
      item.fd = job_.in_fd;
      item.want_write = true;
      items_.push_back(item);
    }
    if (line_ != nullptr) line_->AddPollItems(&items_);
    const size_t watch_from = items_.size();
    const ChildWatch& watch = *job_.watch;
    if (watch.add_poll_items) watch.add_poll_items(&items_);

    uint64_t wake = now + kWatchEveryMs;
    if (!ended_ && wait_fd < 0) wake = now + 10;  // no descriptor tells of the end: ask often
    wake = end_timer_.Wake(wake, now);
    if (ended_) wake = std::min(wake, quiet_since_ + kDrainIdleMs);
    const Status polled = env_.Poll(&items_, static_cast<int>(wake > now ? wake - now : 0));
    // A host that cannot wait any more still must not leave the child running.
    if (!polled.ok()) child_.Kill();
    if (line_ != nullptr) line_->Service();
    bool watch_ready = false;
    for (size_t i = watch_from; i < items_.size(); ++i) {
      watch_ready = watch_ready || items_[i].readable || items_[i].hangup;
    }
    return watch_ready;
  }

  // The child's output: to the line as far as it takes it, else to the console. Whether any
  // came.
  bool PumpOutput() {
    if (job_.out_fd < 0 || !to_line_.empty()) return false;
    size_t got = 0;
    bool eof = false;
    if (!env_.ReadSome(job_.out_fd, to_line_.space(), to_line_.capacity(), &got, &eof).ok()) {
      eof = true;
    }
    if (line_ != nullptr) {
      // What a receiver says once the door has ended it is for no one.
      to_line_.Filled(job_.session_over ? 0 : got);
      if (job_.end_after_session) finish_.Feed(to_line_.data(), to_line_.size());
    } else {
      Show(to_line_.space(), got);
    }
    if (eof) CloseIfOpen(env_, &job_.out_fd);
    return got > 0;
  }

  // A protocol's standard error, whose progress lines come in small writes. Whether any came.
  bool PumpErrors() {
    if (job_.err_fd < 0) return false;
    uint8_t err[1024];
    size_t got = 0;
    bool eof = false;
    if (!env_.ReadSome(job_.err_fd, err, sizeof err, &got, &eof).ok()) eof = true;
    Show(err, got);
    if (eof) CloseIfOpen(env_, &job_.err_fd);
    return got > 0;
  }

  // The caller's input: only as much as the child's pipe has taken is read from the line.
  void PumpInput() {
    if (line_ == nullptr || job_.in_fd < 0) return;
    if (to_child_.empty()) {
      const size_t got = line_->ComGetBlock(to_child_.space(), to_child_.capacity());
      to_child_.Filled(got);
      received_ += got;
    }
    if (to_child_.empty()) return;
    size_t written = 0;
    if (env_.WriteSome(job_.in_fd, to_child_.data(), to_child_.size(), &written).ok()) {
      to_child_.Took(written);
    } else {
      // It closed its input: it has ended, or will without it.
      CloseIfOpen(env_, &job_.in_fd);
    }
  }

  // The line's carrier, and the watch when one of its descriptors is ready or a quarter second
  // has passed.
  bool CallerGone(bool watch_ready, uint64_t now) {
    bool gone = line_ != nullptr && job_.end_when_gone && !line_->ComCarrier();
    if (watch_ready || now >= next_watch_) {
      next_watch_ = now + kWatchEveryMs;
      const ChildWatch& watch = *job_.watch;
      if (watch.still_online && !watch.still_online()) gone = true;
    }
    return gone;
  }

  // A Zmodem receiver answers the sender's end of session and then waits (30 s, with lrzsz) for
  // the sender's last two bytes, "OO", before it ends; a sender on a terminal that flushes its
  // output as it exits never sends them. Every file is whole by then: once the receiver's
  // answer has gone out on the line and the caller has sent nothing for a second, the door
  // closes the receiver's input, which lrzsz takes for the sender's silence and ends at once;
  // one still running a second later is asked to end. Before that answer nothing of this
  // applies, so a transfer still running, on however slow a line, is never cut.
  void EndIfSessionOver(uint64_t now) {
    if (!finish_.seen() || end_timer_.started()) return;
    if (job_.session_over) {
      if (now - *quiet_from_ >= kSessionOverQuietMs) end_timer_.Start(child_, now);
      return;
    }
    const bool busy = !to_line_.empty() || !to_child_.empty() || received_ != received_seen_ ||
                      !line_->ComOutputEmpty();
    received_seen_ = received_;
    if (busy || !quiet_from_) {
      quiet_from_ = now;
      return;
    }
    if (now - *quiet_from_ < kSessionOverQuietMs) return;
    job_.session_over = true;
    quiet_from_ = now;
    CloseIfOpen(env_, &job_.in_fd);
  }

  // A child the caller has gone from, whose file has reached the upload limit, or whose caller
  // sends it far more than it may store, is asked to end, and killed after the grace.
  void EndIfDue(bool gone, uint64_t now) {
    if (!end_timer_.started() && job_.end_when_gone) {
      const bool over = (job_.input_cap > 0 && received_ > job_.input_cap) || FileAtLimit(now);
      if (gone || over) {
        end_timer_.Start(child_, now);
        job_.result.caller_lost = gone;
        job_.cap_hit = over && !gone;
      }
    } else {
      end_timer_.Check(child_, now);
    }
  }

  // A receiver whose file has reached the limit can only fail from there on; one that holds on,
  // retrying what it may not store, would keep the caller waiting for nothing.
  bool FileAtLimit(uint64_t now) {
    if (job_.file_limit == 0 || now < next_limit_check_) return false;
    next_limit_check_ = now + kLimitEveryMs;
    return NewFileAtLimit(env_, job_.launch.working_dir, job_.file_limit, job_.at_limit_before);
  }

  void Show(const uint8_t* bytes, size_t n) {
    if (output_ && n > 0) output_(std::string_view(reinterpret_cast<const char*>(bytes), n));
  }

  Env& env_;
  Job& job_;
  ChildProcess& child_;
  const ChildOutputSink& output_;
  CallerLine* line_;
  Pump to_line_{kRelayChunk};           // read from the child, for the line
  Pump to_child_{kRelayChunk};          // read from the line, for the child
  uint64_t received_ = 0;               // from the line, in all
  ZmodemFinishWatch finish_;            // in a receiver's output
  uint64_t received_seen_ = 0;          // received_ when the session's end was last looked at
  std::optional<uint64_t> quiet_from_;  // since then nothing has moved
  bool ended_ = false;
  uint64_t quiet_since_ = 0;  // after the end: when output last came
  EndTimer end_timer_;
  uint64_t next_watch_ = 0;
  uint64_t next_limit_check_ = 0;
  std::vector<PollItem> items_;
};

ChildRunner::ChildRunner(Env& env, NoticeSink& notice, ChildOutputSink output)
    : env_(env),
      notice_(notice),
      output_(std::move(output)),
      upload_limit_(UploadSizeLimit(env, notice)) {}

int ChildRunner::Supervise(Job& job) {
  std::unique_ptr<ChildProcess> child;
  const int run_result = env_.StartChild(job.launch, &child);
  for (int& fd : job.child_ends) CloseIfOpen(env_, &fd);
  if (run_result == 0) Relay(env_, job, *child, output_).Run();
  CloseIfOpen(env_, &job.out_fd);
  CloseIfOpen(env_, &job.err_fd);
  CloseIfOpen(env_, &job.in_fd);
  return run_result;
}

ChildResult ChildRunner::Run(ChildKind kind, const std::string& program,
                             const std::vector<std::string>& args, const std::string& dir,
                             const ChildWatch& watch) {
  Job job;
  job.launch.program = program;
  job.launch.args = args;
  job.launch.working_dir = dir;
  job.launch.temp_dir = dir;
  job.watch = &watch;
  std::vector<std::string> at_limit;
  if (kind == ChildKind::kUnpacker) {
    job.launch.file_size_limit = upload_limit_;
    at_limit = FilesAtLimit(env_, dir, upload_limit_);
  }
  int run_result = 0;
  int child_out = -1;
  Status piped = env_.MakePipe(PipeDirection::kFromChild, &job.out_fd, &child_out);
  if (piped.ok()) {
    job.child_ends.push_back(child_out);
    job.launch.fds = {kChildDevNull, child_out, child_out};
    run_result = Supervise(job);
  } else {
    run_result = piped.code();
  }
  if (run_result == kDosNotEnoughMemory) {
    FatalError(kind == ChildKind::kPacker ? "Unable to Swap to File Packer"
                                          : "Unable to Swap to File UnPacker");
  }
  ChildResult result;
  result.run_result = run_result;
  if (run_result != 0) return result;
  result = job.result;
  result.size_limit_hit =
      kind == ChildKind::kUnpacker &&
      (job.result.size_limit_hit || NewFileAtLimit(env_, dir, upload_limit_, at_limit));
  if (result.size_limit_hit && result.exit_code == 0) result.exit_code = -2;
  return result;
}

bool ChildRunner::DrainLine(CallerLine& line, const ChildWatch& watch) {
  auto there = [&] { return line.ComCarrier() && (!watch.still_online || watch.still_online()); };
  bool present = there();
  while (present && !line.ComOutputEmpty()) {
    std::vector<PollItem> items;
    line.AddPollItems(&items);
    if (watch.add_poll_items) watch.add_poll_items(&items);
    if (!env_.Poll(&items, kOutputDrainPollMs).ok()) break;
    line.Service();
    present = there();
  }
  return present;
}

ChildResult ChildRunner::RunProtocol(const std::string& program,
                                     const std::vector<std::string>& args, const std::string& dir,
                                     CallerLine& line, TransferDirection direction,
                                     const ChildWatch& watch) {
  ChildResult result;
  // What the door last sent reaches the caller before the protocol speaks.
  if (!DrainLine(line, watch)) {
    result.caller_lost = true;
    result.exit_code = -2;
    return result;
  }
  // Keys typed ahead, or the cancel bytes of a transfer that went wrong, are not the protocol's.
  line.ComPurgeInput();

  Job job;
  job.launch.program = program;
  job.launch.args = args;
  job.launch.working_dir = dir;
  job.launch.temp_dir = dir;
  job.watch = &watch;
  job.line = &line;
  job.end_when_gone = true;
  bool receiving = direction == TransferDirection::kReceive;
  if (receiving) {
    job.at_limit_before = FilesAtLimit(env_, dir, upload_limit_);
    job.launch.file_size_limit = upload_limit_;
    job.file_limit = upload_limit_;
    job.input_cap = 2 * upload_limit_ + kReceiveSlack;
    job.end_after_session = true;
  }
  int child_in = -1, child_out = -1, child_err = -1;
  Status piped = env_.MakePipe(PipeDirection::kToChild, &job.in_fd, &child_in);
  if (piped.ok()) {
    job.child_ends.push_back(child_in);
    piped = env_.MakePipe(PipeDirection::kFromChild, &job.out_fd, &child_out);
  }
  if (piped.ok()) {
    job.child_ends.push_back(child_out);
    piped = env_.MakePipe(PipeDirection::kFromChild, &job.err_fd, &child_err);
  }
  if (piped.ok()) {
    job.child_ends.push_back(child_err);
    job.launch.fds = {child_in, child_out, child_err};
    result.run_result = Supervise(job);
  } else {
    for (int& fd : job.child_ends) CloseIfOpen(env_, &fd);
    CloseIfOpen(env_, &job.in_fd);
    CloseIfOpen(env_, &job.out_fd);
    result.run_result = piped.code();
  }
  const bool limit_hit = result.run_result == 0 && receiving &&
                         (job.cap_hit || job.result.size_limit_hit ||
                          NewFileAtLimit(env_, dir, upload_limit_, job.at_limit_before));
  // The protocol's last words (a final acknowledgement the caller's program waits for) go out
  // before the door does anything else.
  bool stayed = DrainLine(line, watch);
  // A receiver stopped by the limit (by the door, or by the host's limit itself) cannot cancel
  // the transfer the caller's program is still sending: the door does.
  if (stayed && limit_hit && !job.result.caller_lost) {
    line.ComPutBlock(reinterpret_cast<const uint8_t*>(kCancelTransfer), sizeof kCancelTransfer - 1);
    stayed = DrainLine(line, watch);
  }
  line.ComPurgeInput();
  if (result.run_result == kDosNotEnoughMemory) FatalError("Unable to Swap to Transfer Protocol");
  if (result.run_result != 0) return result;

  result.exit_code = job.result.exit_code;
  result.signal = job.result.signal;
  // A receiver that ended well on its own has the file whole, though the caller has gone since
  // (his program hangs up once it has sent); a sender's last words may not have reached him.
  const bool ended_lost = job.result.caller_lost;
  const bool received_whole =
      receiving && !ended_lost && (result.exit_code == 0 || job.session_over);
  result.caller_lost = ended_lost || (!stayed && !received_whole);
  result.size_limit_hit = limit_hit;
  if ((result.caller_lost || result.size_limit_hit) && result.exit_code == 0) {
    result.exit_code = -2;
  }
  return result;
}

}  // namespace jolto
