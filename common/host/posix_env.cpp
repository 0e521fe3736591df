// The real host on Linux: DOS paths and sharing modes over POSIX files and open-file-description
// locks, the local clock, and child programs started with fork and execve.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "common/host/dos_path.h"
#include "common/host/env.h"

// Both execve calls below pass this on, so a child or a replacing program gets the current
// environment, with changes made by setenv.
extern char** environ;

namespace jolto {

namespace {

// Reads errno, so it must run directly after the failed call; a close or another system call in
// between may replace the code.
Status ErrnoStatus() {
  return Status(DosErrorFromErrno(errno));
}

bool IsSpecial(mode_t mode) {
  return S_ISSOCK(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// Packs local time as DOS stores it: the date in the high 16 bits, the time in the low 16. 1
// February 2024 13:45:30 gives date 44<<9 | 2<<5 | 1 = 0x5841 and time 13<<11 | 45<<5 | 15 =
// 0x6DAF, together 0x58416DAF.
uint32_t DosTimeOf(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  // The year has seven bits counted from 1980, so 2107 is the last that fits. Only the year is
  // clamped; month, day and time stay as they were.
  int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  // Seconds have five bits and are stored halved, so an odd second is rounded down: 31 is stored
  // as 15 and reads back as 30.
  uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

class PosixFile : public File {
 public:
  // positioned: the file keeps its position itself and reads and writes at it (a regular file
  // not opened for appending), which spares a system call for every seek. Otherwise the
  // descriptor's own offset is the position.
  PosixFile(int fd, bool writable, bool positioned)
      : fd_(fd), writable_(writable), positioned_(positioned) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return Status(kDosInvalidHandle);
    auto* p = static_cast<uint8_t*>(buf);
    while (*got < n) {
      ssize_t r = positioned_ ? ::pread(fd_, p + *got, n - *got, Offset(*got))
                              : ::read(fd_, p + *got, n - *got);
      if (r < 0) {
        if (errno == EINTR) continue;
        pos_ += *got;
        return errno == EISDIR ? Status(kDosAccessDenied) : ErrnoStatus();
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    pos_ += *got;
    return Status::Ok();
  }

  Status Write(const void* buf, size_t n) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (!writable_) return Status(kDosAccessDenied);
    auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    Status result;
    while (done < n) {
      ssize_t w = positioned_ ? ::pwrite(fd_, p + done, n - done, Offset(done))
                              : ::write(fd_, p + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        result = Status(kDosWriteFailure);
        break;
      }
      done += static_cast<size_t>(w);
    }
    // What reached the file counts, as it does for the descriptor's own offset.
    pos_ += done;
    return result;
  }

  Status Seek(uint64_t pos) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (!positioned_) {
      if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return ErrnoStatus();
      return Status::Ok();
    }
    // The one position lseek would refuse.
    if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
      return Status(DosErrorFromErrno(EINVAL));
    }
    pos_ = pos;
    return Status::Ok();
  }

  Status SeekEnd() override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return ErrnoStatus();
    pos_ = static_cast<uint64_t>(end);
    return Status::Ok();
  }

  Status Position(uint64_t* pos) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (positioned_) {
      *pos = pos_;
      return Status::Ok();
    }
    off_t p = ::lseek(fd_, 0, SEEK_CUR);
    if (p < 0) return ErrnoStatus();
    *pos = static_cast<uint64_t>(p);
    return Status::Ok();
  }

  // Only the size is asked for: a full stat would also ask for the change time, and on file
  // systems with fine-grained timestamps that makes the next write stamp the inode afresh, a
  // journal update on every write of an append.
  Status Size(uint64_t* size) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (positioned_) {
      // The descriptor's own offset is not the position, so moving it is the cheapest question.
      const off_t end = ::lseek(fd_, 0, SEEK_END);
      if (end < 0) return ErrnoStatus();
      *size = static_cast<uint64_t>(end);
      return Status::Ok();
    }
    struct statx st;
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_SIZE, &st) != 0) return ErrnoStatus();
    *size = st.stx_size;
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (!writable_) return Status(kDosAccessDenied);
    // The file position does not move, so after a cut it can lie beyond the new end. A size larger
    // than the file extends it with zero bytes.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Status(kDosWriteFailure);
    return Status::Ok();
  }

  Status Lock(uint64_t offset, uint64_t length) override {
    // The kernel wants write access for an exclusive lock, so a read-only open takes a shared one:
    // two read-only holders can lock the same bytes, but a writer is kept out.
    return SetLock(writable_ ? F_WRLCK : F_RDLCK, offset, length);
  }

  Status Unlock(uint64_t offset, uint64_t length) override {
    return SetLock(F_UNLCK, offset, length);
  }

  Status Sync() override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return Status(kDosWriteFailure);
    }
    return Status::Ok();
  }

  Status SinceModifiedMs(uint64_t* ms) override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    struct statx st;
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_MTIME, &st) != 0) return ErrnoStatus();
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t modified = int64_t{st.stx_mtime.tv_sec} * 1000 + st.stx_mtime.tv_nsec / 1000000;
    const int64_t at = int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
    *ms = at > modified ? static_cast<uint64_t>(at - modified) : 0;
    return Status::Ok();
  }

  Status Close() override {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    int fd = fd_;
    // Cleared before the close, so that neither a second Close nor the destructor can close the
    // same number again, even when this close reports an error.
    fd_ = -1;
    // Linux has released the descriptor even when close is interrupted, so EINTR counts as done
    // and the call must not be repeated.
    if (::close(fd) != 0 && errno != EINTR) return ErrnoStatus();
    return Status::Ok();
  }

  // A lock that a zero length would turn into "to the end of the file" is refused: DOS locks
  // always name their bytes.
  Status SetLock(short type, uint64_t offset, uint64_t length) {
    if (fd_ < 0) return Status(kDosInvalidHandle);
    if (length == 0) return Status(kDosAccessDenied);
    struct flock fl;
    // Open-file-description locks require l_pid to be zero, or fcntl rejects the request.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    // F_OFD_SETLK does not wait: bytes held through another open give the lock violation at once,
    // and any retrying is up to the caller. The range may lie beyond the end of the file.
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return Status(kDosLockViolation);
      return ErrnoStatus();
    }
    return Status::Ok();
  }

 private:
  off_t Offset(size_t done) const { return static_cast<off_t>(pos_ + done); }

  int fd_;
  bool writable_;
  bool positioned_;
  uint64_t pos_ = 0;  // when positioned
};

// A path on a drive without a mapping names nothing: every operation on it fails as a missing
// path, and the notice says which variable to set.
const char kUnmappedPrefix[] = "\x01unmapped:";

// Tests for the prefix at position 0 only. ResolvePath returns a plain string with no status, so
// callers must ask this before they hand the result to a system call.
bool IsUnmapped(const std::string& path) {
  return path.rfind(kUnmappedPrefix, 0) == 0;
}

// The loader's codes for a program that could not be started.
int LoaderError(int err) {
  // Gets the errno sent by the forked child or left by a failed execve in this process. ENOENT
  // also arises when a script's interpreter is missing, so code 2 does not prove that the named
  // file itself is absent.
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kDosFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kDosAccessDenied;
    case ENOMEM:
    case E2BIG:
      return kDosNotEnoughMemory;
    case ENOEXEC:
      return 11;  // invalid format
    default:
      return kDosAccessDenied;
  }
}

// Installs the handler with no flags and an empty mask, and saves the previous disposition in old
// so that it can be put back exactly.
void SetDisposition(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, old);
}

// While any child runs, Ctrl-C and Ctrl-\ at the console are the child's: the door waits for
// it and carries on with the child's termination type, as DOS did. Shared by the host and the
// handles of its children, which may end in any order.
class InterruptHold {
 public:
  // Only the step from 0 to 1 saves and replaces the dispositions. A second child saving them
  // again would record SIG_IGN as the old value, and the door would stay deaf to Ctrl-C
  // afterwards.
  void Enter() {
    if (running_++ > 0) return;
    SetDisposition(SIGINT, SIG_IGN, &old_int_);
    SetDisposition(SIGQUIT, SIG_IGN, &old_quit_);
  }
  // Must be called once for each Enter. With two children running, the first to end takes the
  // count from 2 to 1 and changes nothing; the second restores what was saved.
  void Leave() {
    if (--running_ > 0) return;
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }

 private:
  int running_ = 0;
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// Stands for one started child and owns its process id until it is reaped, along with the pidfd
// and one Enter on the hold. The hold is shared, so the handle stays valid if the host object goes
// first.
class PosixChild : public ChildProcess {
 public:
  // Does not call Enter: StartChild did so before the fork, and this object takes over the duty to
  // call Leave.
  PosixChild(pid_t pid, int pidfd, std::shared_ptr<InterruptHold> hold)
      : pid_(pid), pidfd_(pidfd), hold_(std::move(hold)) {}
  ~PosixChild() override {
    // A child nobody waited for is killed and then reaped with a blocking wait, so no zombie stays
    // behind and the interrupt count comes back down. SIGKILL cannot be ignored, which keeps that
    // wait from depending on the child's cooperation.
    if (!reaped_) {
      Kill();
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      hold_->Leave();
    }
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  PosixChild(const PosixChild&) = delete;
  PosixChild& operator=(const PosixChild&) = delete;

  // Becomes readable when the child ends. It is -1 where no pidfd could be opened, and the caller
  // must then ask TryWait from time to time.
  int WaitFd() const override { return pidfd_; }

  // Returns false only while the child still runs. The first call that finds it ended reaps it and
  // stores the outcome; later calls return the stored values without another waitpid, which could
  // no longer find the child.
  bool TryWait(ChildResult* result) override {
    if (!reaped_) {
      int status = 0;
      pid_t got;
      do {
        got = ::waitpid(pid_, &status, WNOHANG);
      } while (got < 0 && errno == EINTR);
      if (got == 0) return false;
      // Set together with Leave, so the hold is released once whether the end is seen here or in
      // the destructor.
      reaped_ = true;
      hold_->Leave();
      if (got < 0) {
        // Reaped elsewhere: nothing tells how it ended, so it counts as the critical error.
        exit_code_ = -2;
      } else if (WIFEXITED(status)) {
        exit_code_ = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        signal_ = WTERMSIG(status);
        // True only when the started program itself died of the size limit. If a shell's own child
        // hits it, the shell exits in the ordinary way and this stays false.
        size_limit_hit_ = signal_ == SIGXFSZ;
        // DOS termination types: 1 for Ctrl-C, 2 for a critical error. An interrupt from the
        // keyboard is the Ctrl-C of this host; any other fatal signal is the critical error.
        exit_code_ = signal_ == SIGINT ? -1 : -2;
      }
    }
    result->exit_code = exit_code_;
    result->signal = signal_;
    result->size_limit_hit = size_limit_hit_;
    return true;
  }

  // Until it is reaped the process id cannot pass to another process.
  void Terminate() override {
    // Once reaped, the number may belong to an unrelated process, so no signal is sent then.
    if (!reaped_) ::kill(pid_, SIGTERM);
  }
  void Kill() override {
    if (!reaped_) ::kill(pid_, SIGKILL);
  }

 private:
  pid_t pid_;
  int pidfd_;
  std::shared_ptr<InterruptHold> hold_;
  bool reaped_ = false;
  int exit_code_ = 0;
  int signal_ = 0;
  bool size_limit_hit_ = false;
};

// In the forked child, only async-signal-safe calls: the descriptor map, a clean signal state,
// the limit, and the program. Returns the errno of the step that failed.
[[noreturn]] void ExecChild(const ChildLaunch& child, const std::string& dir, char** argv,
                            char** envp, int report_fd, int max_fd) {
  int err = 0;
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) err = errno;
  // Every source is first copied above 2, so that a map such as {1, 0, 2} does not overwrite
  // one source with another.
  int source[3];
  for (int i = 0; i < 3 && err == 0; ++i) {
    int fd = child.fds[static_cast<size_t>(i)];
    source[i] = fd == kChildDevNull ? ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY)
                                    : ::fcntl(fd, F_DUPFD, 3);
    if (source[i] < 0) err = errno;
  }
  for (int i = 0; i < 3 && err == 0; ++i) {
    if (::dup2(source[i], i) < 0) err = errno;
  }
  // Everything above 2 closes with the exec; the report pipe stays open until then.
  if (err == 0 && ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd <= max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (err == 0 && child.file_size_limit > 0) {
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(child.file_size_limit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) err = errno;
  }
  if (err == 0) {
    ::execve(argv[0], argv, envp);
    err = errno;
  }
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;  // the parent reads a short report as a started program; nothing else to do
  ::_exit(127);
}

class PosixEnv : public Env {
 public:
  PosixEnv() : interrupts_(std::make_shared<InterruptHold>()) {}

  std::string ResolvePath(const std::string& path) override {
    std::string mapped = Map(path);
    return IsUnmapped(mapped) ? mapped : MatchCase(mapped);
  }

  std::string FullPath(const std::string& path) override {
    std::string resolved = ResolvePath(path);
    // Returned as it is: joined to the current directory the prefix would no longer be at the
    // front, and later calls would take the result for a real path.
    if (IsUnmapped(resolved)) return resolved;
    return NormalizePath(resolved, CurrentDirectory());
  }

  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override {
    std::string p = Map(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    bool writable = mode != OpenMode::kRead;
    int flags = mode == OpenMode::kRead        ? O_RDONLY
                : mode == OpenMode::kReadWrite ? O_RDWR
                                               : O_WRONLY | O_APPEND;
    // A name that opens as written is the one matching would find, since matching keeps every
    // name that is there: only a failed open asks the disk for the names.
    int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      std::string matched = MatchCase(p);
      if (matched == p) {
        errno = err;
        return OpenError(p);
      }
      p = std::move(matched);
      fd = ::open(p.c_str(), flags | O_CLOEXEC);
      if (fd < 0) return OpenError(p);
    }
    // The type alone, so the change time is not asked for (see Size).
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &st) != 0 || S_ISDIR(st.stx_mode)) {
      ::close(fd);
      return Status(kDosAccessDenied);
    }
    const bool positioned = S_ISREG(st.stx_mode) && mode != OpenMode::kAppend;
    auto f = std::make_unique<PosixFile>(fd, writable, positioned);
    if (share == ShareMode::kDenyWrite) {
      // Held on the whole file for as long as it is open; a second deny-write open of the same
      // file fails here as DOS's sharing violation does.
      struct flock fl;
      std::memset(&fl, 0, sizeof fl);
      fl.l_type = writable ? F_WRLCK : F_RDLCK;
      fl.l_whence = SEEK_SET;
      while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        return (errno == EAGAIN || errno == EACCES) ? Status::SharingConflict() : ErrnoStatus();
      }
    }
    *file = std::move(f);
    return Status::Ok();
  }

  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    const std::string mapped = Map(path);
    if (IsUnmapped(mapped)) return Status(kDosPathNotFound);
    bool missing = false;
    std::string own_name;
    std::string p = MatchOwnName(mapped, &own_name, &missing) ? own_dir_ + own_name
                                                              : MatchCase(mapped, &missing);
    if (missing) {
      // Its directory holds no such name: the file is made new, so it is known to be a regular
      // one without asking. Another program may have made it since; it is then opened as below.
      const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        if (!own_name.empty()) own_names_.push_back(own_name);
        *file = std::make_unique<PosixFile>(fd, true, true);
        return Status::Ok();
      }
      if (errno != EEXIST) return OpenError(p);
      if (!own_name.empty()) {
        // Something else does change the own directory: its names are no longer kept.
        own_names_read_ = false;
        p = MatchCase(mapped);
      }
    }
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return OpenError(p);
    // An existing pipe or device of that name is opened, not made anew.
    struct statx st;
    const bool positioned =
        ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &st) == 0 && S_ISREG(st.stx_mode);
    *file = std::make_unique<PosixFile>(fd, true, positioned);
    return Status::Ok();
  }

  Status CreateIfMissing(const std::string& path) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    ChangesOwnDirectory(p);
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return OpenError(p);
    ::close(fd);
    return Status::Ok();
  }

  bool FileExists(const std::string& path) override {
    std::string p = Map(path);
    if (IsUnmapped(p)) return false;
    auto slash = p.rfind('/');
    std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
    if (!HasWildcards(last)) {
      // The own directory's names, where they are kept, answer without a look at the disk.
      std::string own_name;
      bool missing = false;
      if (MatchOwnName(p, &own_name, &missing)) return !missing;
      // As written first: a name that is there is the one matching would keep.
      struct stat st;
      if (::stat(p.c_str(), &st) == 0) return true;
      std::string matched = MatchCase(p);
      return matched != p && ::stat(matched.c_str(), &st) == 0;
    }
    p = MatchCase(p);
    slash = p.rfind('/');
    last = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::vector<DirEntry> entries;
    return ListDir(dir, last, &entries).ok() && !entries.empty();
  }

  Status Stat(const std::string& path, DirEntry* entry) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return ErrnoStatus();
    auto slash = p.find_last_not_of('/');
    // Trailing slashes are cut before the name is taken, so "/a/b/" gives "b" and not an empty
    // name. For the root itself the name is empty.
    std::string trimmed = slash == std::string::npos ? p : p.substr(0, slash + 1);
    auto name_start = trimmed.rfind('/');
    entry->name = name_start == std::string::npos ? trimmed : trimmed.substr(name_start + 1);
    entry->is_dir = S_ISDIR(st.st_mode);
    struct stat lst;
    // Only lstat sees the link; the type, size and time come from the target. A dangling link has
    // already failed in the stat above.
    entry->is_link = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
    entry->is_special = IsSpecial(st.st_mode);
    // Directories carry execute bits as well, so only regular files qualify. access answers for
    // the real user of this process.
    entry->executable = S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    entry->size = static_cast<uint64_t>(st.st_size);
    entry->dos_time = DosTimeOf(st.st_mtime);
    return Status::Ok();
  }

  Status ListDir(const std::string& dir, const std::string& pattern,
                 std::vector<DirEntry>* entries) override {
    entries->clear();
    std::string d = ResolvePath(dir.empty() ? std::string("./") : dir);
    if (IsUnmapped(d)) return Status(kDosPathNotFound);
    if (d.back() != '/') d += '/';
    DIR* handle = ::opendir(d.c_str());
    if (handle == nullptr) return errno == ENOENT ? Status(kDosPathNotFound) : ErrnoStatus();
    const int dir_fd = ::dirfd(handle);
    while (struct dirent* de = ::readdir(handle)) {
      std::string name = de->d_name;
      if (name == "." || name == "..") continue;
      if (!MatchesDosPattern(pattern, name)) continue;
      // A dangling link is listed too (as the link itself), so that clearing a directory
      // removes it. Only a link has a target to ask about apart.
      struct stat st, lst;
      if (::fstatat(dir_fd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISLNK(lst.st_mode) || ::fstatat(dir_fd, name.c_str(), &st, 0) != 0) st = lst;
      DirEntry e;
      e.name = name;
      e.is_dir = S_ISDIR(st.st_mode);
      e.is_link = S_ISLNK(lst.st_mode);
      e.is_special = IsSpecial(st.st_mode);
      e.size = static_cast<uint64_t>(st.st_size);
      e.dos_time = DosTimeOf(st.st_mtime);
      entries->push_back(std::move(e));
    }
    ::closedir(handle);
    std::sort(entries->begin(), entries->end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return Status::Ok();
  }

  Status RemoveFile(const std::string& path) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    ChangesOwnDirectory(p);
    return ::unlink(p.c_str()) == 0 ? Status::Ok() : ErrnoStatus();
  }

  Status RenameFile(const std::string& from, const std::string& to) override {
    std::string f = ResolvePath(from);
    std::string t = ResolvePath(to);
    if (IsUnmapped(f) || IsUnmapped(t)) return Status(kDosPathNotFound);
    ChangesOwnDirectory(f);
    ChangesOwnDirectory(t);
    return ::rename(f.c_str(), t.c_str()) == 0 ? Status::Ok() : ErrnoStatus();
  }

  Status LinkTarget(const std::string& path, std::string* target) override {
    std::string& p = *target;
    p = ResolvePath(path);
    if (IsUnmapped(p)) return Status::Ok();
    // As many links as the system itself follows in one path.
    for (int links = 0; links < 40; ++links) {
      struct stat st;
      if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Status::Ok();
      if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        return Status(kDosAccessDenied, p + " is a link owned by user " +
                                            std::to_string(st.st_uid) +
                                            ", neither this user nor root: it is not followed");
      }
      std::string next(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      const ssize_t n = ::readlink(p.c_str(), next.data(), next.size());
      if (n <= 0 || static_cast<size_t>(n) >= next.size()) return Status::Ok();
      next.resize(static_cast<size_t>(n));
      // A relative link names its target from the link's own directory.
      const auto slash = p.rfind('/');
      p = next[0] == '/' || slash == std::string::npos ? next : p.substr(0, slash + 1) + next;
    }
    return Status::Ok();
  }

  Status CopyOwnerAndMode(const std::string& from, const std::string& to) override {
    std::string f = ResolvePath(from);
    std::string t = ResolvePath(to);
    if (IsUnmapped(f) || IsUnmapped(t)) return Status(kDosPathNotFound);
    struct stat st;
    if (::stat(f.c_str(), &st) != 0) return ErrnoStatus();
    // Only root may give a file away, and only a member of the group give it that group: what
    // is refused stays this process's. The owner goes first, as a change of owner may clear
    // the set-id bits of the mode.
    if (::chown(t.c_str(), st.st_uid, st.st_gid) != 0) {
      if (errno != EPERM) return ErrnoStatus();
      if (::chown(t.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) {
        return ErrnoStatus();
      }
    }
    if (::chmod(t.c_str(), st.st_mode & 07777) != 0) return ErrnoStatus();
    return Status::Ok();
  }

  Status SyncDirectory(const std::string& dir) override {
    std::string p = ResolvePath(dir.empty() ? std::string("./") : dir);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrnoStatus();
    int err = 0;
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      // A file system that keeps no directories of its own to flush has nothing to wait for.
      if (errno != EINVAL && errno != EROFS) err = errno;
      break;
    }
    ::close(fd);
    return err == 0 ? Status::Ok() : Status(kDosWriteFailure);
  }

  Status MakeDir(const std::string& path) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    ChangesOwnDirectory(p);
    if (::mkdir(p.c_str(), 0777) == 0) return Status::Ok();
    return errno == ENOENT ? Status(kDosPathNotFound) : ErrnoStatus();
  }

  Status RemoveDir(const std::string& path) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    ChangesOwnDirectory(p);
    if (::rmdir(p.c_str()) == 0) return Status::Ok();
    return errno == ENOENT ? Status(kDosPathNotFound) : ErrnoStatus();
  }

  Status FreeDiskSpace(const std::string& dir, uint64_t* bytes) override {
    std::string p = ResolvePath(dir.empty() ? std::string("./") : dir);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    struct statvfs vfs;
    if (::statvfs(p.c_str(), &vfs) != 0) return ErrnoStatus();
    *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return Status::Ok();
  }

  // The result always ends in a slash, so a name can be appended directly. If the directory cannot
  // be read, for example because it was removed, the root stands in.
  std::string CurrentDirectory() override {
    std::string buf(4096, '\0');
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) return "/";
      // ERANGE means that the buffer was too small; doubling goes on until the path fits.
      buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    if (buf.empty() || buf.back() != '/') buf += '/';
    return buf;
  }

  Status ChangeDirectory(const std::string& path) override {
    std::string p = ResolvePath(path);
    if (IsUnmapped(p)) return Status(kDosPathNotFound);
    // The current directory belongs to the whole process, so this changes how relative paths
    // resolve for every thread and for children started later.
    if (::chdir(p.c_str()) == 0) return Status::Ok();
    return errno == ENOENT ? Status(kDosPathNotFound) : ErrnoStatus();
  }

  std::string GetEnv(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    // An unset variable and an empty one look the same to callers.
    return v == nullptr ? std::string() : std::string(v);
  }

  std::string ProgramDirectory() override {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // is treated as possibly cut and rejected.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
    buf.resize(static_cast<size_t>(n));
    auto slash = buf.rfind('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash + 1);
  }

  void SetOwnDirectory(const std::string& dir) override {
    own_names_read_ = false;
    own_names_.clear();
    own_dir_.clear();
    if (dir.empty()) return;
    const std::string resolved = ResolvePath(dir);
    if (IsUnmapped(resolved)) return;
    own_dir_ = resolved.back() == '/' ? resolved : resolved + "/";
  }

  bool ShareInstalled(const std::string& path) override {
    std::string p = ResolvePath(path.empty() ? std::string("./") : path);
    if (IsUnmapped(p)) return false;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 407;
    fl.l_len = 1;
    // Only the success of the query counts, not whether the byte is free: a lock held by someone
    // else still gives true. The answer tells whether this file system supports such locks, and
    // nothing is locked by asking.
    bool ok = ::fcntl(fd, F_OFD_GETLK, &fl) == 0;
    ::close(fd);
    return ok;
  }

  LocalTime Now() override {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    LocalTime t = LocalTimeAt(ts.tv_sec);
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }

  LocalTime LocalTimeAt(int64_t unix_seconds) override {
    const auto seconds = static_cast<time_t>(unix_seconds);
    struct tm tm;
    LocalTime t;
    // A moment the C library cannot place (a year past what it counts) is the first day DOS
    // dates know.
    if (localtime_r(&seconds, &tm) == nullptr) return t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.weekday = tm.tm_wday;
    return t;
  }

  int UtcOffsetMinutes(const LocalTime& local) override {
    struct tm tm {};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;  // the zone's rules decide
    if (::mktime(&tm) == static_cast<time_t>(-1)) return 0;
    return static_cast<int>(tm.tm_gmtoff / 60);
  }

  void SleepMs(uint32_t ms) override {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // nanosleep writes the time still left back into ts, so a signal does not shorten the sleep.
    // 1500 ms starts as 1 s and 500000000 ns.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }

  // For measuring intervals and deadlines: it is not tied to the date and does not jump when the
  // clock is set.
  uint64_t MonotonicMs() override {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
  }

  // Waits for any of the items or for the timeout; a negative timeout waits without limit. The
  // results are written back into the same items.
  Status Poll(std::vector<PollItem>* items, int timeout_ms) override {
    std::vector<struct pollfd> fds(items->size());
    for (size_t i = 0; i < items->size(); ++i) {
      PollItem& item = (*items)[i];
      item.readable = item.writable = item.hangup = false;
      fds[i].fd = item.fd;
      fds[i].events =
          static_cast<short>((item.want_read ? POLLIN : 0) | (item.want_write ? POLLOUT : 0));
      fds[i].revents = 0;
    }
    int n = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? -1 : timeout_ms);
    // A signal ends the wait early with an Ok status and all flags false, just like a timeout, so
    // callers must check their own condition and call again.
    if (n < 0) return errno == EINTR ? Status::Ok() : ErrnoStatus();
    for (size_t i = 0; i < items->size(); ++i) {
      PollItem& item = (*items)[i];
      short r = fds[i].revents;
      item.hangup = (r & (POLLHUP | POLLERR | POLLNVAL)) != 0;
      // A hangup also counts as readable when reading was asked for, so that the caller goes on to
      // read the remaining data and then sees the end of the file.
      item.readable = (r & POLLIN) != 0 || (item.want_read && item.hangup);
      item.writable = (r & POLLOUT) != 0;
    }
    return Status::Ok();
  }

  int StartChild(const ChildLaunch& child, std::unique_ptr<ChildProcess>* process) override;
  Status MakePipe(PipeDirection direction, int* door_fd, int* child_fd) override;
  Status ReadSome(int fd, void* buf, size_t n, size_t* got, bool* eof) override;
  Status WriteSome(int fd, const void* buf, size_t n, size_t* written) override;
  Status CloseFd(int fd) override;

  void SetNoticeSink(NoticeSink* sink) override { notice_ = sink; }

 private:
  // DOS tells a missing directory (3) from a missing file (2).
  static Status OpenError(const std::string& p) {
    // Saved first, because the stat below may overwrite it.
    int err = errno;
    if (err == ENOENT) {
      auto slash = p.rfind('/');
      // For "/data/x.dat" the directory "/data" is checked: if it is missing the code is 3,
      // otherwise 2. A bare name or one directly under the root has a parent that exists, so the
      // answer is 2.
      if (slash != std::string::npos && slash > 0) {
        struct stat st;
        std::string dir = p.substr(0, slash);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          return Status(kDosPathNotFound);
        }
      }
      return Status(kDosFileNotFound);
    }
    return Status(DosErrorFromErrno(err));
  }

  // Whether the name is there on disk (a link counts as itself). Only the type is asked for: a
  // full stat would ask for the change time too, and on file systems with fine-grained
  // timestamps the next write to the file would then stamp its inode afresh.
  static bool NamePresent(const std::string& path) {
    struct statx st;
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0;
  }

  // The host path of a DOS or native path, its case not yet matched; a path on a drive
  // without a mapping is told once and marked unmapped.
  std::string Map(const std::string& path) {
    MappedPath mapped = MapDosPath(path, [this](const std::string& name) { return GetEnv(name); });
    if (mapped.unmapped_drive == 0) return std::move(mapped.path);
    if (notice_ != nullptr && warned_drives_.insert(mapped.unmapped_drive).second) {
      notice_->LocalNotice(std::string("Drive ") + mapped.unmapped_drive + ": is not mapped; set " +
                           DriveVariable(mapped.unmapped_drive));
    }
    return kUnmappedPrefix + mapped.path;
  }

  // Whether path names an entry of the own directory; its last component is then in *name, and
  // *found_missing tells whether the names kept hold it in no case (else *name is as they hold
  // it). The names are read at the first question after they were dropped.
  bool MatchOwnName(const std::string& path, std::string* name, bool* found_missing) {
    if (own_dir_.empty() || path.size() <= own_dir_.size() || path.rfind(own_dir_, 0) != 0) {
      return false;
    }
    const std::string last = path.substr(own_dir_.size());
    if (last.find('/') != std::string::npos || last == "." || last == "..") return false;
    if (!own_names_read_) {
      own_names_.clear();
      own_names_read_ = ForEachName(own_dir_, [this](const char* entry) {
        own_names_.emplace_back(entry);
        return false;
      });
      if (!own_names_read_) return false;
    }
    const auto held =
        std::find_if(own_names_.begin(), own_names_.end(),
                     [&last](const std::string& n) { return EqualsIgnoreCase(n, last); });
    *found_missing = held == own_names_.end();
    *name = *found_missing ? last : *held;
    return true;
  }

  // A change made to path through this host other than a new file: if it is in the own
  // directory, the names kept are dropped.
  void ChangesOwnDirectory(const std::string& path) {
    if (!own_dir_.empty() && path.rfind(own_dir_, 0) == 0) own_names_read_ = false;
  }

  // Each existing component is replaced by the name on disk that equals it without regard to
  // case; from the first component that does not exist on, the rest stays as written, so a new
  // file gets the mixed-case name the program asked for. missing, when given, is set when the
  // last component's directory was read and holds no such name in any case.
  static std::string MatchCase(const std::string& path, bool* missing = nullptr) {
    if (path.empty()) return path;
    bool absolute = path[0] == '/';
    bool trailing = path.back() == '/';
    // Most paths are written as they are on disk, or name a new file in a directory that is:
    // one check, or the reading of that directory, then settles them without a walk along
    // every component.
    if (NamePresent(path)) return path;
    std::string body = trailing ? path.substr(0, path.size() - 1) : path;
    auto slash = body.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : body.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? body : body.substr(slash + 1);
    if (!last.empty() && last != "." && last != "..") {
      std::string found;
      if (FindIgnoringCase(parent.empty() ? "./" : parent, last, &found)) {
        if (missing != nullptr) *missing = found.empty();
        return parent + (found.empty() ? last : found) + (trailing ? "/" : "");
      }
      // A directory that is there but cannot be read keeps the name as written.
      if (NamePresent(parent.empty() ? "." : parent)) return parent + last + (trailing ? "/" : "");
    }
    std::string built = absolute ? "/" : "";
    auto parts = SplitPath(path);
    bool matching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::string part = parts[i];
      if (matching && part != "." && part != "..") {
        std::string dir = built.empty() ? "./" : built;
        if (!NamePresent(dir + part)) {
          std::string found;
          if (!FindIgnoringCase(dir, part, &found) || found.empty()) {
            matching = false;
          } else {
            part = found;
          }
        }
      }
      built += part;
      if (i + 1 < parts.size() || trailing) built += '/';
    }
    return built;
  }

  // Calls f with each entry of dir ("." and ".." left out) until f returns true; false when dir
  // cannot be read to the end (or to the entry f stopped at). The entries are read in large
  // pieces straight from the directory, which spares the questions a directory stream asks
  // first.
  template <typename F>
  static bool ForEachName(const std::string& dir, F&& f) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(struct dirent64) char buf[16 * 1024];
    bool whole = false;
    for (bool stopped = false; !stopped;) {
      const ssize_t n = ::getdents64(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        whole = n == 0;
        break;
      }
      for (ssize_t at = 0; at < n && !stopped;) {
        const auto* de = reinterpret_cast<const struct dirent64*>(buf + at);
        at += de->d_reclen;
        if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
        stopped = f(de->d_name);
        whole = stopped;
      }
    }
    ::close(fd);
    return whole;
  }

  // The entry of dir that equals name without regard to case, empty when there is none; false
  // when dir cannot be read.
  static bool FindIgnoringCase(const std::string& dir, const std::string& name,
                               std::string* found) {
    found->clear();
    return ForEachName(dir, [&](const char* entry) {
      if (!EqualsIgnoreCase(entry, name)) return false;
      *found = entry;
      return true;
    });
  }

  NoticeSink* notice_ = nullptr;
  std::set<char> warned_drives_;
  // The directory this process alone changes (SetOwnDirectory), ending in "/", empty for none;
  // and its names, once read: every name made there through Create since is added to them.
  std::string own_dir_;
  bool own_names_read_ = false;
  std::vector<std::string> own_names_;
  std::shared_ptr<InterruptHold> interrupts_;
};

int PosixEnv::StartChild(const ChildLaunch& child, std::unique_ptr<ChildProcess>* process) {
  process->reset();
  // The child may change the own directory.
  own_names_read_ = false;
  std::string program = ResolvePath(child.program);
  std::string dir = child.working_dir.empty() ? std::string() : ResolvePath(child.working_dir);
  if (IsUnmapped(program)) return kDosFileNotFound;

  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), child.args.begin(), child.args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Built before the fork, which leaves the child only async-signal-safe calls.
  std::vector<std::string> temp_vars;
  std::vector<char*> envp;
  if (!child.temp_dir.empty()) {
    const std::string temp = ResolvePath(child.temp_dir);
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) temp_vars.push_back(name + ("=" + temp));
  }
  for (char** e = environ; *e != nullptr; ++e) {
    const bool replaced = std::any_of(
        temp_vars.begin(), temp_vars.end(),
        [e](const std::string& v) { return std::strncmp(*e, v.data(), v.find('=') + 1) == 0; });
    if (!replaced) envp.push_back(*e);
  }
  for (auto& v : temp_vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  struct rlimit files;
  int max_fd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                   ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
                   : 65536;

  // The child reports a failed exec through this pipe; a successful exec closes it unwritten.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return kDosTooManyOpenFiles;
  interrupts_->Enter();
  pid_t pid = ::fork();
  if (pid < 0) {
    interrupts_->Leave();
    ::close(report[0]);
    ::close(report[1]);
    return kDosNotEnoughMemory;
  }
  if (pid == 0) ExecChild(child, dir, argv.data(), envp.data(), report[1], max_fd);
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    // The child ends right after its report; reaped here, it leaves no zombie behind.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    interrupts_->Leave();
    return LoaderError(err);
  }
  // Not reaped yet, so the process id still names this child.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  *process = std::make_unique<PosixChild>(pid, pidfd < 0 ? -1 : pidfd, interrupts_);
  return 0;
}

// The door's end does not block and the child's end does, since ordinary programs expect blocking
// input and output. The caller must close child_fd after starting the child, or the end of the
// pipe never shows. On failure neither output is set.
Status PosixEnv::MakePipe(PipeDirection direction, int* door_fd, int* child_fd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ErrnoStatus();
  int door = direction == PipeDirection::kFromChild ? fds[0] : fds[1];
  int other = direction == PipeDirection::kFromChild ? fds[1] : fds[0];
  int flags = ::fcntl(door, F_GETFL);
  if (flags < 0 || ::fcntl(door, F_SETFL, flags | O_NONBLOCK) != 0) {
    // Taken before the two closes, which could change errno.
    Status s = ErrnoStatus();
    ::close(fds[0]);
    ::close(fds[1]);
    return s;
  }
  *door_fd = door;
  *child_fd = other;
  return Status::Ok();
}

// One read, with three outcomes under an Ok status: data in *got, nothing yet with *got 0 and *eof
// false, or the end with *eof true. On a pipe made by MakePipe it does not wait.
Status PosixEnv::ReadSome(int fd, void* buf, size_t n, size_t* got, bool* eof) {
  *got = 0;
  *eof = false;
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r > 0) {
      *got = static_cast<size_t>(r);
      return Status::Ok();
    }
    // A read of zero bytes also returns 0, which says nothing about the end, so *eof is set only
    // when bytes were asked for.
    if (r == 0) {
      *eof = n > 0;
      return Status::Ok();
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Ok();
    return ErrnoStatus();
  }
}

// May take only part of the data. A full pipe gives Ok with *written 0, and the caller keeps the
// rest and tries again once Poll reports the descriptor writable.
Status PosixEnv::WriteSome(int fd, const void* buf, size_t n, size_t* written) {
  *written = 0;
  if (n == 0) return Status::Ok();
  for (;;) {
    ssize_t w = ::write(fd, buf, n);
    if (w >= 0) {
      *written = static_cast<size_t>(w);
      return Status::Ok();
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Ok();
    // Includes EPIPE when the reader has gone, provided SIGPIPE is ignored; otherwise the signal
    // ends the process before this line.
    return Status(kDosWriteFailure);
  }
}

Status PosixEnv::CloseFd(int fd) {
  // As in PosixFile::Close, an interrupted close has already released the descriptor.
  if (::close(fd) != 0 && errno != EINTR) return ErrnoStatus();
  return Status::Ok();
}

}  // namespace

// Returns only on failure, with a loader code, because a successful execve puts the new program in
// place of this one. The program path is used as given, without drive mapping or case matching,
// and no descriptors or signals are rearranged.
int ReplaceProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), environ);
  return LoaderError(errno);
}

Status Env::RunChild(const ChildLaunch& launch, ChildResult* result) {
  *result = ChildResult();
  std::unique_ptr<ChildProcess> child;
  result->run_result = StartChild(launch, &child);
  if (result->run_result != 0) return Status::Ok();
  while (!child->TryWait(result)) {
    int fd = child->WaitFd();
    std::vector<PollItem> items;
    if (fd >= 0) items.push_back(PollItem{.fd = fd, .want_read = true});
    // Without a descriptor to wait on, the child is asked again every few milliseconds.
    Status s = Poll(&items, fd >= 0 ? -1 : 10);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

// For records of fixed size: a file that ends early gives the read-past-end code. The bytes that
// were there are already in buf and the position has moved past them.
Status File::ReadExact(void* buf, size_t n) {
  size_t got = 0;
  Status s = Read(buf, n, &got);
  if (!s.ok()) return s;
  return got == n ? Status::Ok() : Status(kDosReadPastEnd);
}

std::unique_ptr<Env> NewPosixEnv() {
  return std::make_unique<PosixEnv>();
}

}  // namespace jolto
