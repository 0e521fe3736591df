// A host for tests: passes every call to a real Env, but fails chosen operations on chosen files
// with chosen DOS codes, and can fix the clock and skip the waits of retry loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host/env.h"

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

class FaultEnv : public Env {
 public:
  explicit FaultEnv(Env& base) : base_(base) {}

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

  std::string ResolvePath(const std::string& path) override { return base_.ResolvePath(path); }
  std::string FullPath(const std::string& path) override { return base_.FullPath(path); }
  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override;
  Status Create(const std::string& path, std::unique_ptr<File>* file) override;
  // Fails as a kCreate.
  Status CreateIfMissing(const std::string& path) override;
  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  Status Stat(const std::string& path, DirEntry* entry) override { return base_.Stat(path, entry); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<DirEntry>* entries) override {
    return base_.ListDir(dir, pattern, entries);
  }
  Status RemoveFile(const std::string& path) override;
  Status RenameFile(const std::string& from, const std::string& to) override {
    return base_.RenameFile(from, to);
  }
  std::string LinkTarget(const std::string& path) override { return base_.LinkTarget(path); }
  Status CopyOwnerAndMode(const std::string& from, const std::string& to) override {
    return base_.CopyOwnerAndMode(from, to);
  }
  Status SyncDirectory(const std::string& dir) override;
  Status MakeDir(const std::string& path) override;
  Status RemoveDir(const std::string& path) override;
  Status FreeDiskSpace(const std::string& dir, uint64_t* bytes) override {
    return base_.FreeDiskSpace(dir, bytes);
  }
  std::string CurrentDirectory() override { return base_.CurrentDirectory(); }
  Status ChangeDirectory(const std::string& path) override;
  std::string GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  std::string ProgramDirectory() override { return base_.ProgramDirectory(); }
  bool ShareInstalled(const std::string& path) override { return base_.ShareInstalled(path); }
  LocalTime Now() override { return now_ ? *now_ : base_.Now(); }
  void SleepMs(uint32_t ms) override;
  uint64_t MonotonicMs() override;
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override;
  int StartChild(const ChildSpec& spec, std::unique_ptr<ChildProcess>* child) override {
    return base_.StartChild(spec, child);
  }
  Status MakePipe(PipeDirection direction, int* door_fd, int* child_fd) override {
    return base_.MakePipe(direction, door_fd, child_fd);
  }
  Status ReadSome(int fd, void* buf, size_t n, size_t* got, bool* eof) override {
    return base_.ReadSome(fd, buf, n, got, eof);
  }
  Status WriteSome(int fd, const void* buf, size_t n, size_t* written) override {
    return base_.WriteSome(fd, buf, n, written);
  }
  Status CloseFd(int fd) override { return base_.CloseFd(fd); }
  void SetNoticeSink(NoticeSink* sink) override { base_.SetNoticeSink(sink); }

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

  Env& base_;
  std::vector<Rule> rules_;
  std::vector<Count> counts_;
  std::optional<LocalTime> now_;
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
