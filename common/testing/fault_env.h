// A host for tests: passes every call to a real Env, but fails chosen operations on chosen files
// with chosen DOS codes, and can fix the clock and skip the waits of retry loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/env_wrapper.h"

namespace jolto {

enum class FileOp {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSeek,
  kSize,
  kTruncate,
  kLock,
  kUnlock,
  kClose,
  kSync,
  kSyncDir,
  kRemove,
  kMakeDir,
  kRemoveDir,
  kChangeDir,
};

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env& base) : EnvWrapper(base) {}

  // The next `times` calls of op on a path whose last component equals name (without regard to
  // case; "" matches every path) fail with code. times < 0: every call. An open failed with 5
  // stands for another program holding the file (a sharing conflict).
  void Fail(FileOp op, const std::string& name, int code, int times = 1);
  // Every call of op on such a path fails with code until this env's monotonic clock has moved
  // on by ms: another program holding the file (an open failed with 5) or its lock (33) that
  // long, however often it is asked.
  void Hold(FileOp op, const std::string& name, int code, uint64_t ms);
  void ClearFaults();

  void SetNow(const LocalTime& t) { now_ = t; }
  // The local zone as minutes east of UTC, whatever the date; the host's when not set.
  void SetUtcOffset(int minutes) {
    zone_ = [minutes](const LocalTime&) { return minutes; };
  }
  // The local zone as rules give it for a local date and time.
  void SetZone(std::function<int(const LocalTime&)> zone) { zone_ = std::move(zone); }
  // With a fixed clock, lets SleepMs and the timeouts of Poll move it on (and MonotonicMs with
  // it), so time limits and inactivity are tested without waiting. A Poll still waits for real
  // descriptors, at most a few milliseconds at a time.
  void SetAdvancingClock(bool advancing) { advancing_ = advancing; }
  void AdvanceMs(uint64_t ms);
  // The monotonic clock moves on by ms without waiting (the fixed clock of the day only with
  // the advancing clock).
  void SkipMs(uint64_t ms);
  // With real_sleep false, SleepMs and the timeouts of Poll (when nothing is ready after a few
  // real milliseconds) return at once; the milliseconds are counted, and the monotonic clock
  // moves on by them, so pauses end without waiting. Without the advancing clock, a fixed clock
  // of the day stays where it was set.
  void SetRealSleep(bool real) { real_sleep_ = real; }
  uint64_t slept_ms() const { return slept_ms_; }
  // How many times op was attempted on name (failed or not).
  int Calls(FileOp op, const std::string& name) const;

  // At the nth write (1 for the first) through this env's files, counted over every file from
  // now on, raises the signal in this process: a SIGKILL there is a crash at that very point.
  // With torn, the first half of the write's bytes reach the file before. A process that lives
  // on (a caught signal) makes the write in full.
  void RaiseAtWrite(uint64_t nth, int signal, bool torn = false);
  // The writes made so far through this env's files.
  uint64_t writes() const { return writes_; }

  // Used by the files this Env hands out.
  std::optional<int> Consume(FileOp op, const std::string& path);
  Status CountedWrite(File& file, const void* buf, size_t n);

  // The operations a fault can be injected into, and the clock; the rest passes to the base.
  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override;
  Status Create(const std::string& path, std::unique_ptr<File>* file) override;
  // Fails as a kCreate.
  Status CreateIfMissing(const std::string& path) override;
  Status RemoveFile(const std::string& path) override;
  Status SyncDirectory(const std::string& dir) override;
  Status MakeDir(const std::string& path) override;
  Status RemoveDir(const std::string& path) override;
  Status ChangeDirectory(const std::string& path) override;
  LocalTime Now() override { return now_ ? *now_ : base().Now(); }
  int UtcOffsetMinutes(const LocalTime& local) override {
    return zone_ ? zone_(local) : base().UtcOffsetMinutes(local);
  }
  void SleepMs(uint32_t ms) override;
  uint64_t MonotonicMs() override;
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override;

 private:
  struct Rule {
    FileOp op;
    std::string name;
    int code;
    int times;
    std::optional<uint64_t> until_ms;  // a hold: fails until the monotonic clock is there
  };
  struct Count {
    FileOp op;
    std::string name;
    int calls;
  };

  std::vector<Rule> rules_;
  std::vector<Count> counts_;
  std::optional<LocalTime> now_;
  std::function<int(const LocalTime&)> zone_;
  bool real_sleep_ = true;
  bool advancing_ = false;
  uint64_t slept_ms_ = 0;
  // The fixed clock's milliseconds past its second, and its monotonic count: all of it with the
  // advancing clock, else what is added to the real one (moves and waits skipped).
  uint64_t fake_ms_ = 0;
  uint64_t writes_ = 0;
  uint64_t raise_at_ = 0;  // 0: never
  int raise_signal_ = 0;
  bool raise_torn_ = false;
};

}  // namespace jolto
