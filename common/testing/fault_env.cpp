// Fault injection over a real host, for tests of the programs' error paths.
#include "common/testing/fault_env.h"

#include <signal.h>

#include <algorithm>

#include "common/host/dos_path.h"

namespace jolto {

namespace {

// Stands in front of a real host to fail chosen operations, fake the clock and raise a signal at a
// chosen write. An injectable call first asks Consume, which counts the attempt and returns a code
// to fail with, or nothing, and then the base does the work. Open and Create wrap the base's file
// in a FaultFile, whose calls go through the same Consume, so rules and counts cover path calls
// and file calls alike. Skipped sleeps and poll timeouts move fake_ms_, which MonotonicMs reports,
// so they also bring a hold's end nearer.
bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The calendar moved on by whole seconds (forward only), weekday included.
LocalTime AddSeconds(LocalTime t, int64_t seconds) {
  // Counted from midnight, so whole days fall out by division: 23:59:50 plus 15 gives 86405, which
  // is one day and 00:00:05.
  int64_t total = t.hour * 3600 + t.minute * 60 + t.second + seconds;
  int64_t days = total / 86400;
  total %= 86400;
  t.hour = static_cast<int>(total / 3600);
  t.minute = static_cast<int>(total / 60 % 60);
  t.second = static_cast<int>(total % 60);
  for (; days > 0; --days) {
    t.weekday = (t.weekday + 1) % 7;
    // Going day by day meets month lengths, leap years and the year's end in turn: 31 December
    // 1999 becomes 1 January 2000.
    if (++t.day > DaysInMonth(t.year, t.month)) {
      t.day = 1;
      if (++t.month > 12) {
        t.month = 1;
        ++t.year;
      }
    }
  }
  return t;
}

std::string LastComponent(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  while (!p.empty() && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Holds the env by reference, so the env must outlive the files it hands out.
class FaultFile : public FileWrapper {
 public:
  FaultFile(FaultEnv& env, std::string path, std::unique_ptr<File> base)
      : FileWrapper(std::move(base)), env_(env), path_(std::move(path)) {}

  Status Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (auto code = env_.Consume(FileOp::kRead, path_)) return Status(*code);
    return base().Read(buf, n, got);
  }
  Status Write(const void* buf, size_t n) override {
    // An injected failure returns before CountedWrite, so it does not advance the write number
    // that RaiseAtWrite waits for.
    if (auto code = env_.Consume(FileOp::kWrite, path_)) return Status(*code);
    return env_.CountedWrite(base(), buf, n);
  }
  Status Seek(uint64_t pos) override {
    if (auto code = env_.Consume(FileOp::kSeek, path_)) return Status(*code);
    return base().Seek(pos);
  }
  Status SeekEnd() override {
    if (auto code = env_.Consume(FileOp::kSeek, path_)) return Status(*code);
    return base().SeekEnd();
  }
  Status Size(uint64_t* size) override {
    if (auto code = env_.Consume(FileOp::kSize, path_)) return Status(*code);
    return base().Size(size);
  }
  Status Truncate(uint64_t size) override {
    if (auto code = env_.Consume(FileOp::kTruncate, path_)) return Status(*code);
    return base().Truncate(size);
  }
  Status Lock(uint64_t offset, uint64_t length) override {
    if (auto code = env_.Consume(FileOp::kLock, path_)) return Status(*code);
    return base().Lock(offset, length);
  }
  Status Unlock(uint64_t offset, uint64_t length) override {
    if (auto code = env_.Consume(FileOp::kUnlock, path_)) return Status(*code);
    return base().Unlock(offset, length);
  }
  Status Sync() override {
    if (auto code = env_.Consume(FileOp::kSync, path_)) return Status(*code);
    return base().Sync();
  }
  Status Close() override {
    if (auto code = env_.Consume(FileOp::kClose, path_)) {
      // The base file is closed all the same, so an injected failure does not leave it open.
      IgnoreStatus(base().Close(), "the injected failure is the answer");
      return Status(*code);
    }
    return base().Close();
  }

 private:
  FaultEnv& env_;
  std::string path_;
};

}  // namespace

void FaultEnv::Fail(FileOp op, const std::string& name, int code, int times) {
  rules_.push_back(Rule{op, name, code, times, std::nullopt});
}

void FaultEnv::Hold(FileOp op, const std::string& name, int code, uint64_t ms) {
  // A count of -1 is never used up; the deadline alone ends the hold, unless ClearFaults drops it
  // sooner.
  rules_.push_back(Rule{op, name, code, -1, MonotonicMs() + ms});
}

void FaultEnv::ClearFaults() {
  rules_.clear();
}

int FaultEnv::Calls(FileOp op, const std::string& name) const {
  for (const auto& c : counts_) {
    if (c.op == op && EqualsIgnoreCase(c.name, name)) return c.calls;
  }
  return 0;
}

// The attempt is counted before the rules are looked at, so Calls includes failed ones. Rules are
// tried in the order added, and the first live match answers and spends one use: after Fail(kRead,
// "A", 5, 2) and Fail(kRead, "", 33), four reads of A give 5, 5, 33 and then pass.
std::optional<int> FaultEnv::Consume(FileOp op, const std::string& path) {
  std::string name = LastComponent(path);
  bool counted = false;
  for (auto& c : counts_) {
    if (c.op == op && EqualsIgnoreCase(c.name, name)) {
      ++c.calls;
      counted = true;
    }
  }
  // Keyed by the last component only: files of one name in two directories share a count.
  if (!counted) counts_.push_back(Count{op, name, 1});
  for (auto& r : rules_) {
    if (r.op != op || r.times == 0) continue;
    if (!r.name.empty() && !EqualsIgnoreCase(r.name, name)) continue;
    if (r.until_ms && MonotonicMs() >= *r.until_ms) continue;
    if (r.times > 0) --r.times;
    return r.code;
  }
  return std::nullopt;
}

void FaultEnv::RaiseAtWrite(uint64_t nth, int signal, bool torn) {
  // The target is a total, not a distance: with 3 writes made, nth 1 gives 4, which the next write
  // reaches.
  raise_at_ = writes_ + nth;
  raise_signal_ = signal;
  raise_torn_ = torn;
}

Status FaultEnv::CountedWrite(File& file, const void* buf, size_t n) {
  if (++writes_ != raise_at_) return file.Write(buf, n);
  // A torn write of 5 bytes puts down 2 before the signal and the other 3 after it; a write of 1
  // byte puts down nothing first.
  size_t first = raise_torn_ ? n / 2 : 0;
  if (first > 0) {
    Status s = file.Write(buf, first);
    if (!s.ok()) return s;
  }
  ::raise(raise_signal_);
  return file.Write(static_cast<const uint8_t*>(buf) + first, n - first);
}

Status FaultEnv::Open(const std::string& path, OpenMode mode, ShareMode share,
                      std::unique_ptr<File>* file) {
  if (auto code = Consume(FileOp::kOpen, path)) {
    return *code == kDosAccessDenied ? Status::SharingConflict() : Status(*code);
  }
  std::unique_ptr<File> opened;
  Status s = base().Open(path, mode, share, &opened);
  if (!s.ok()) return s;
  *file = std::make_unique<FaultFile>(*this, path, std::move(opened));
  return s;
}

Status FaultEnv::Create(const std::string& path, std::unique_ptr<File>* file) {
  if (auto code = Consume(FileOp::kCreate, path)) return Status(*code);
  std::unique_ptr<File> created;
  Status s = base().Create(path, &created);
  if (!s.ok()) return s;
  *file = std::make_unique<FaultFile>(*this, path, std::move(created));
  return s;
}

Status FaultEnv::CreateIfMissing(const std::string& path) {
  if (auto code = Consume(FileOp::kCreate, path)) return Status(*code);
  return base().CreateIfMissing(path);
}

Status FaultEnv::RemoveFile(const std::string& path) {
  if (auto code = Consume(FileOp::kRemove, path)) return Status(*code);
  return base().RemoveFile(path);
}

Status FaultEnv::SyncDirectory(const std::string& dir) {
  if (auto code = Consume(FileOp::kSyncDir, dir)) return Status(*code);
  return base().SyncDirectory(dir);
}

Status FaultEnv::MakeDir(const std::string& path) {
  if (auto code = Consume(FileOp::kMakeDir, path)) return Status(*code);
  return base().MakeDir(path);
}

Status FaultEnv::RemoveDir(const std::string& path) {
  if (auto code = Consume(FileOp::kRemoveDir, path)) return Status(*code);
  return base().RemoveDir(path);
}

Status FaultEnv::ChangeDirectory(const std::string& path) {
  if (auto code = Consume(FileOp::kChangeDir, path)) return Status(*code);
  return base().ChangeDirectory(path);
}

void FaultEnv::SleepMs(uint32_t ms) {
  slept_ms_ += ms;
  if ((now_ && advancing_) || !real_sleep_) {
    SkipMs(ms);
    return;
  }
  base().SleepMs(ms);
}

uint64_t FaultEnv::MonotonicMs() {
  // The advancing clock owns all of the monotonic count; otherwise the real one runs on, with
  // the moves made here on top, so a wait that really waits on a fixed clock of the day ends.
  return now_ && advancing_ ? fake_ms_ : base().MonotonicMs() + fake_ms_;
}

void FaultEnv::SkipMs(uint64_t ms) {
  if (now_ && advancing_) {
    AdvanceMs(ms);
  } else {
    fake_ms_ += ms;
  }
}

void FaultEnv::AdvanceMs(uint64_t ms) {
  if (!now_) return;
  // Comparing whole seconds before and after carries the part seconds over: from 900, 250 more
  // gives 1150, which moves the clock on by one second and sets 15 hundredths.
  uint64_t before = fake_ms_ / 1000;
  fake_ms_ += ms;
  now_ = AddSeconds(*now_, static_cast<int64_t>(fake_ms_ / 1000 - before));
  now_->hundredths = static_cast<int>(fake_ms_ % 1000 / 10);
}

Status FaultEnv::Poll(std::vector<PollItem>* items, int timeout_ms) {
  if (real_sleep_ && !(now_ && advancing_)) return base().Poll(items, timeout_ms);
  // Real descriptors get a short real wait; the rest of the timeout passes without waiting.
  constexpr int kRealSliceMs = 5;
  // A negative timeout waits one slice and can return Ok with nothing ready, without moving the
  // clock.
  int slice = timeout_ms < 0 ? kRealSliceMs : std::min(timeout_ms, kRealSliceMs);
  Status s = base().Poll(items, slice);
  if (!s.ok()) return s;
  bool ready = false;
  for (const PollItem& item : *items)
    ready = ready || item.readable || item.writable || item.hangup;
  if (!ready && timeout_ms > 0) {
    // The whole timeout is added, with the real slice not taken off: 2000 adds 2000.
    slept_ms_ += static_cast<uint64_t>(timeout_ms);
    SkipMs(static_cast<uint64_t>(timeout_ms));
  }
  return Status::Ok();
}

}  // namespace jolto
