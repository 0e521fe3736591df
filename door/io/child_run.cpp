// Child programs through the host's process start, their output through pipes, the protocol
// relay, and the door's failure texts.
#include "door/io/child_run.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "common/fatal_error.h"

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
  ChildSpec spec;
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

  ChildResult result;
  bool caller_lost = false;
  bool cap_hit = false;
};

ChildRunner::ChildRunner(Env& env, NoticeSink& notice, ChildOutputSink output)
    : env_(env),
      notice_(notice),
      output_(std::move(output)),
      upload_limit_(UploadSizeLimit(env, notice)) {}

void ChildRunner::Show(const uint8_t* bytes, size_t n) {
  if (output_ && n > 0) output_(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

int ChildRunner::Supervise(Job& job) {
  std::unique_ptr<ChildProcess> child;
  int run_result = env_.StartChild(job.spec, &child);
  for (int& fd : job.child_ends) CloseIfOpen(env_, &fd);
  last_exit_code_ = 0;
  if (run_result != 0) {
    CloseIfOpen(env_, &job.out_fd);
    CloseIfOpen(env_, &job.err_fd);
    CloseIfOpen(env_, &job.in_fd);
    return run_result;
  }

  const ChildWatch& watch = *job.watch;
  CallerLine* line = job.line;
  // Bytes [at, end) of each buffer are still to go: read from the child, not yet taken by the
  // line; read from the line, not yet taken by the child.
  std::vector<uint8_t> to_line(kRelayChunk);
  size_t to_line_at = 0, to_line_end = 0;
  std::vector<uint8_t> to_child(kRelayChunk);
  size_t to_child_at = 0, to_child_end = 0;
  uint64_t received = 0;
  bool ended = false;
  uint64_t quiet_since = 0;  // after the end: when output last came
  bool ending = false;
  uint64_t kill_at = 0;
  uint64_t next_watch = 0;
  std::vector<PollItem> items;

  // Until the line takes no more: then its transmit buffer is full, and a wait right after it
  // watches for room there.
  auto put_to_line = [&] {
    while (line != nullptr && to_line_at < to_line_end) {
      size_t took = line->ComPutBlock(to_line.data() + to_line_at, to_line_end - to_line_at);
      if (took == 0) break;
      to_line_at += took;
    }
  };

  for (;;) {
    uint64_t now = env_.MonotonicMs();
    if (!ended && child->TryWait(&job.result)) {
      ended = true;
      quiet_since = now;
      // Nothing more can reach it; what the caller sent meanwhile is stale.
      CloseIfOpen(env_, &job.in_fd);
    }
    if (ended && job.out_fd < 0 && job.err_fd < 0 && to_line_at == to_line_end) break;
    if (ended && to_line_at == to_line_end && now - quiet_since >= kDrainIdleMs) break;

    // The carrier check may have emptied the line's buffer since the last put.
    put_to_line();
    items.clear();
    int wait_fd = ended ? -1 : child->WaitFd();
    if (wait_fd >= 0) AddRead(&items, wait_fd);
    if (job.out_fd >= 0 && to_line_at == to_line_end) AddRead(&items, job.out_fd);
    if (job.err_fd >= 0) AddRead(&items, job.err_fd);
    if (job.in_fd >= 0 && to_child_at < to_child_end) {
      PollItem item;
      item.fd = job.in_fd;
      item.want_write = true;
      items.push_back(item);
    }
    if (line != nullptr) line->AddPollItems(&items);
    size_t watch_from = items.size();
    if (watch.add_poll_items) watch.add_poll_items(&items);

    uint64_t wake = now + kWatchEveryMs;
    if (!ended && wait_fd < 0) wake = now + 10;  // no descriptor tells of the end: ask often
    if (ending && kill_at > now) wake = std::min(wake, kill_at);
    if (ended) wake = std::min(wake, quiet_since + kDrainIdleMs);
    Status polled = env_.Poll(&items, static_cast<int>(wake > now ? wake - now : 0));
    // A host that cannot wait any more still must not leave the child running.
    if (!polled.ok()) child->Kill();
    if (line != nullptr) line->Service();
    bool watch_ready = false;
    for (size_t i = watch_from; i < items.size(); ++i) {
      watch_ready = watch_ready || items[i].readable || items[i].hangup;
    }
    bool output_came = false;

    // The child's output: to the line as far as it takes it, else to the console.
    if (job.out_fd >= 0 && to_line_at == to_line_end) {
      size_t got = 0;
      bool eof = false;
      if (!env_.ReadSome(job.out_fd, to_line.data(), to_line.size(), &got, &eof).ok()) eof = true;
      output_came = got > 0;
      if (line != nullptr) {
        to_line_at = 0;
        to_line_end = got;
      } else {
        Show(to_line.data(), got);
      }
      if (eof) CloseIfOpen(env_, &job.out_fd);
    }
    put_to_line();
    if (job.err_fd >= 0) {
      // Progress lines come in small writes.
      uint8_t err[1024];
      size_t got = 0;
      bool eof = false;
      if (!env_.ReadSome(job.err_fd, err, sizeof err, &got, &eof).ok()) eof = true;
      output_came = output_came || got > 0;
      Show(err, got);
      if (eof) CloseIfOpen(env_, &job.err_fd);
    }
    // After the end, silence counts only while the door waits on the child, not on the line.
    if (ended && (output_came || to_line_at < to_line_end)) quiet_since = env_.MonotonicMs();

    // The caller's input: only as much as the child's pipe has taken is read from the line.
    if (line != nullptr && job.in_fd >= 0) {
      if (to_child_at == to_child_end) {
        to_child_at = 0;
        to_child_end = line->ComGetBlock(to_child.data(), to_child.size());
        received += to_child_end;
      }
      if (to_child_at < to_child_end) {
        size_t written = 0;
        if (env_.WriteSome(job.in_fd, to_child.data() + to_child_at, to_child_end - to_child_at,
                           &written)
                .ok()) {
          to_child_at += written;
        } else {
          // It closed its input: it has ended, or will without it.
          CloseIfOpen(env_, &job.in_fd);
        }
      }
    }

    now = env_.MonotonicMs();
    bool gone = false;
    if (line != nullptr && job.end_when_gone && !line->ComCarrier()) gone = true;
    if (watch_ready || now >= next_watch) {
      next_watch = now + kWatchEveryMs;
      if (watch.still_online && !watch.still_online()) gone = true;
    }
    // Output left for a caller who is gone goes nowhere.
    if (ended && gone && job.end_when_gone) break;
    if (ended) continue;
    bool over_cap = job.input_cap > 0 && received > job.input_cap;
    if (!ending && job.end_when_gone && (gone || over_cap)) {
      child->Terminate();
      ending = true;
      kill_at = now + kTerminateGraceMs;
      job.caller_lost = gone;
      job.cap_hit = over_cap && !gone;
    } else if (ending && now >= kill_at) {
      child->Kill();
      kill_at = std::numeric_limits<uint64_t>::max();
    }
  }
  CloseIfOpen(env_, &job.out_fd);
  CloseIfOpen(env_, &job.err_fd);
  CloseIfOpen(env_, &job.in_fd);
  last_exit_code_ = job.result.exit_code;
  return 0;
}

ChildOutcome ChildRunner::Run(ChildKind kind, const std::string& program,
                              const std::vector<std::string>& args, const std::string& dir,
                              const ChildWatch& watch) {
  Job job;
  job.spec.program = program;
  job.spec.args = args;
  job.spec.working_dir = dir;
  job.watch = &watch;
  std::vector<std::string> at_limit;
  if (kind == ChildKind::kUnpacker) {
    job.spec.file_size_limit = upload_limit_;
    at_limit = FilesAtLimit(env_, dir, upload_limit_);
  }
  ChildOutcome outcome;
  int child_out = -1;
  Status piped = env_.MakePipe(PipeDirection::kFromChild, &job.out_fd, &child_out);
  if (piped.ok()) {
    job.child_ends.push_back(child_out);
    job.spec.fds = {kChildDevNull, child_out, child_out};
    outcome.RunResult = Supervise(job);
  } else {
    outcome.RunResult = piped.code();
  }
  if (outcome.RunResult == kDosNotEnoughMemory) {
    FatalError(kind == ChildKind::kPacker ? "Unable to Swap to File Packer"
                                          : "Unable to Swap to File UnPacker");
  }
  if (outcome.RunResult != 0) return outcome;
  outcome.ExitCode = last_exit_code_;
  if (kind == ChildKind::kUnpacker &&
      (job.result.size_limit_hit || NewFileAtLimit(env_, dir, upload_limit_, at_limit))) {
    outcome.SizeLimitHit = true;
  }
  if (outcome.SizeLimitHit && outcome.ExitCode == 0) outcome.ExitCode = -2;
  return outcome;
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

ChildOutcome ChildRunner::RunProtocol(const std::string& program,
                                      const std::vector<std::string>& args, const std::string& dir,
                                      CallerLine& line, TransferDirection direction,
                                      const ChildWatch& watch) {
  ChildOutcome outcome;
  // What the door last sent reaches the caller before the protocol speaks.
  if (!DrainLine(line, watch)) {
    last_exit_code_ = 0;
    outcome.CallerLost = true;
    outcome.ExitCode = -2;
    return outcome;
  }
  // Keys typed ahead, or the cancel bytes of a transfer that went wrong, are not the protocol's.
  line.ComPurgeInput();

  Job job;
  job.spec.program = program;
  job.spec.args = args;
  job.spec.working_dir = dir;
  job.watch = &watch;
  job.line = &line;
  job.end_when_gone = true;
  bool receiving = direction == TransferDirection::kReceive;
  std::vector<std::string> at_limit;
  if (receiving) {
    at_limit = FilesAtLimit(env_, dir, upload_limit_);
    job.spec.file_size_limit = upload_limit_;
    job.input_cap = 2 * upload_limit_ + kReceiveSlack;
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
    job.spec.fds = {child_in, child_out, child_err};
    outcome.RunResult = Supervise(job);
  } else {
    for (int& fd : job.child_ends) CloseIfOpen(env_, &fd);
    CloseIfOpen(env_, &job.in_fd);
    CloseIfOpen(env_, &job.out_fd);
    outcome.RunResult = piped.code();
  }
  // The protocol's last words (a final acknowledgement the caller's program waits for) go out
  // before the door does anything else.
  bool stayed = DrainLine(line, watch);
  line.ComPurgeInput();
  if (outcome.RunResult == kDosNotEnoughMemory) FatalError("Unable to Swap to Transfer Protocol");
  if (outcome.RunResult != 0) return outcome;

  outcome.ExitCode = last_exit_code_;
  // A receiver that ended well on its own has the file whole, though the caller has gone since
  // (his program hangs up once it has sent); a sender's last words may not have reached him.
  const bool received_whole = receiving && !job.caller_lost && outcome.ExitCode == 0;
  outcome.CallerLost = job.caller_lost || (!stayed && !received_whole);
  outcome.SizeLimitHit = receiving && (job.cap_hit || job.result.size_limit_hit ||
                                       NewFileAtLimit(env_, dir, upload_limit_, at_limit));
  if ((outcome.CallerLost || outcome.SizeLimitHit) && outcome.ExitCode == 0) outcome.ExitCode = -2;
  return outcome;
}

}  // namespace jolto
