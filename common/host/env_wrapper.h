// Hosts and files that pass every call on to another: a host that changes a few calls (faults
// for tests, counts for benchmarks) derives from them and overrides those alone.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/host/env.h"

namespace jolto {

// A file that passes every call to the one it owns.
class FileWrapper : public File {
 public:
  // Takes sole ownership of base, which must not be null: each method below dereferences it
  // unchecked.
  explicit FileWrapper(std::unique_ptr<File> base) : base_(std::move(base)) {}

  // ReadExact is not virtual in File, so it is not forwarded to the wrapped file: it runs on this
  // object.
  Status Read(void* buf, size_t n, size_t* got) override { return base_->Read(buf, n, got); }
  Status Write(const void* buf, size_t n) override { return base_->Write(buf, n); }
  Status Seek(uint64_t pos) override { return base_->Seek(pos); }
  Status SeekEnd() override { return base_->SeekEnd(); }
  Status Position(uint64_t* pos) override { return base_->Position(pos); }
  Status Size(uint64_t* size) override { return base_->Size(size); }
  Status Truncate(uint64_t size) override { return base_->Truncate(size); }
  Status Lock(uint64_t offset, uint64_t length) override { return base_->Lock(offset, length); }
  Status Unlock(uint64_t offset, uint64_t length) override { return base_->Unlock(offset, length); }
  Status Sync() override { return base_->Sync(); }
  Status SinceModifiedMs(uint64_t* ms) override { return base_->SinceModifiedMs(ms); }
  // The wrapped file is closed but not released, so a second Close still reaches it and gets its
  // answer, 6 by File's rule.
  Status Close() override { return base_->Close(); }

 protected:
  File& base() { return *base_; }

 private:
  std::unique_ptr<File> base_;
};

// A host that passes every call to base.
class EnvWrapper : public Env {
 public:
  // The host is borrowed, so it must outlive this wrapper. Calls it makes on itself do not come
  // back through a derived class's overrides: an overridden ResolvePath leaves the way the wrapped
  // host's own Open finds its file as it was.
  explicit EnvWrapper(Env& base) : base_(base) {}

  std::string ResolvePath(const std::string& path) override { return base_.ResolvePath(path); }
  std::string FullPath(const std::string& path) override { return base_.FullPath(path); }
  // The file handed out is the wrapped host's own. To change reads or writes, override Open and
  // Create both, and on success move *file into a class derived from FileWrapper.
  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override {
    return base_.Open(path, mode, share, file);
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    return base_.Create(path, file);
  }
  Status CreateIfMissing(const std::string& path) override { return base_.CreateIfMissing(path); }
  bool FileExists(const std::string& path) override { return base_.FileExists(path); }
  Status Stat(const std::string& path, DirEntry* entry) override { return base_.Stat(path, entry); }
  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<DirEntry>* entries) override {
    return base_.ListDir(dir, pattern, entries);
  }
  Status RemoveFile(const std::string& path) override { return base_.RemoveFile(path); }
  Status RenameFile(const std::string& from, const std::string& to) override {
    return base_.RenameFile(from, to);
  }
  Status LinkTarget(const std::string& path, std::string* target) override {
    return base_.LinkTarget(path, target);
  }
  Status CopyOwnerAndMode(const std::string& from, const std::string& to) override {
    return base_.CopyOwnerAndMode(from, to);
  }
  Status SyncDirectory(const std::string& dir) override { return base_.SyncDirectory(dir); }
  Status MakeDir(const std::string& path) override { return base_.MakeDir(path); }
  Status RemoveDir(const std::string& path) override { return base_.RemoveDir(path); }
  Status FreeDiskSpace(const std::string& dir, uint64_t* bytes) override {
    return base_.FreeDiskSpace(dir, bytes);
  }
  std::string CurrentDirectory() override { return base_.CurrentDirectory(); }
  Status ChangeDirectory(const std::string& path) override { return base_.ChangeDirectory(path); }
  std::string GetEnv(const std::string& name) override { return base_.GetEnv(name); }
  // Env gives this method and SetOwnDirectory default bodies, so leaving out either override would
  // still compile: this one would then answer empty whatever the wrapped host knows.
  std::string ProgramDirectory() override { return base_.ProgramDirectory(); }
  bool ShareInstalled(const std::string& path) override { return base_.ShareInstalled(path); }
  // Without this, an OwnDirectoryScope made on the wrapper would end in Env's empty default and
  // the wrapped host would never learn of the directory.
  void SetOwnDirectory(const std::string& dir) override { base_.SetOwnDirectory(dir); }
  LocalTime Now() override { return base_.Now(); }
  int UtcOffsetMinutes(const LocalTime& local) override { return base_.UtcOffsetMinutes(local); }
  LocalTime LocalTimeAt(int64_t unix_seconds) override { return base_.LocalTimeAt(unix_seconds); }
  // Replace the clock calls together: if SleepMs(500) returned at once while MonotonicMs still
  // came from the wrapped host, a loop waiting for 500 ms to pass would spin.
  void SleepMs(uint32_t ms) override { base_.SleepMs(ms); }
  uint64_t MonotonicMs() override { return base_.MonotonicMs(); }
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override {
    return base_.Poll(items, timeout_ms);
  }
  int StartChild(const ChildLaunch& launch, std::unique_ptr<ChildProcess>* child) override {
    return base_.StartChild(launch, child);
  }
  // The two ends are plain descriptor numbers that later come back through Poll, ReadSome,
  // WriteSome and CloseFd, so an override that invents its own numbers must handle them there too.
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
  // Notices go from the wrapped host to the sink without passing through the wrapper.
  void SetNoticeSink(NoticeSink* sink) override { base_.SetNoticeSink(sink); }

 protected:
  // The way for an override to make the unchanged call: inside an overridden Open,
  // base().Open(...) goes on to the wrapped host, while a bare Open(...) would call itself.
  Env& base() { return base_; }

 private:
  // Not owned: wrappers around one host share its state, such as the current directory.
  Env& base_;
};

}  // namespace jolto
