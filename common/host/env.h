// The host: files with DOS sharing modes and locks, directories, paths, clock and child
// processes. Everything above this layer speaks DOS terms; only its implementations call POSIX.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/host/notice.h"
#include "common/host/status.h"

namespace jolto {

// kAppend: write only, and every write lands whole at the end of the file as it is at that
// moment, whatever other programs have appended meanwhile.
enum class OpenMode { kRead, kReadWrite, kAppend };

// DOS sharing modes. Deny-none is a plain open; deny-write holds an exclusive lock on the
// whole file for as long as it is open, so a second deny-write open is refused with 5.
enum class ShareMode { kDenyNone, kDenyWrite };

// An open file with a current position, like a DOS handle.
class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at the current position; *got tells how many arrived (0 at the end).
  virtual Status Read(void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at the current position; a short write is 101.
  virtual Status Write(const void* buf, size_t n) = 0;
  virtual Status Seek(uint64_t pos) = 0;
  virtual Status SeekEnd() = 0;
  virtual Status Position(uint64_t* pos) = 0;
  virtual Status Size(uint64_t* size) = 0;
  virtual Status Truncate(uint64_t size) = 0;
  // Byte-range locks owned by this open file; a range held by another open is 33.
  virtual Status Lock(uint64_t offset, uint64_t length) = 0;
  virtual Status Unlock(uint64_t offset, uint64_t length) = 0;
  // Returns once everything written through the file is on the disk, so that a crash of the
  // machine cannot lose it after a rename has put the file in another's place.
  virtual Status Sync() = 0;
  // How long ago the file was last written, by this program or any other, in milliseconds of
  // the clock of the day (0 for a time ahead of it): a file another program may be writing
  // still is told from one that has stood alone for a while.
  virtual Status SinceModifiedMs(uint64_t* ms) = 0;
  // Closing twice, or using the file after closing, is 6.
  virtual Status Close() = 0;

  // Reads exactly n bytes; fewer is 100 (read past end of file).
  Status ReadExact(void* buf, size_t n);
};

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 = Sunday
};

struct DirEntry {
  std::string name;  // as stored on disk
  bool is_dir = false;
  bool is_link = false;  // the name itself is a symbolic link (the rest describes its target)
  // Neither a file nor a directory: a socket, a pipe or a device, which a DOS directory never
  // holds (the local console's socket lives in the work directory).
  bool is_special = false;
  // A regular file this process may run (set by Stat only).
  bool executable = false;
  uint64_t size = 0;
  uint32_t dos_time = 0;  // modification time, DOS packed
};

// In a child's descriptor map: the child's descriptor is /dev/null.
inline constexpr int kChildDevNull = -1;

// A child program to run: no shell ever sees these words.
struct ChildLaunch {
  std::string program;            // host path of the executable
  std::vector<std::string> args;  // argv[1..]
  std::string working_dir;        // empty: the current directory
  // What the child's 0, 1 and 2 are: a descriptor of the door's, or kChildDevNull. The child
  // has no other descriptor open, a clean signal mask and default signal dispositions.
  std::array<int, 3> fds = {kChildDevNull, 1, 2};
  // The largest file the child may write, in bytes (RLIMIT_FSIZE); 0: no limit.
  uint64_t file_size_limit = 0;
  // Where the child keeps its scratch files: TMPDIR, TMP and TEMP name this directory in its
  // environment. Empty: they are the door's own.
  std::string temp_dir;
};

// One descriptor of a wait, and what the wait found on it.
struct PollItem {
  int fd = -1;
  bool want_read = false;
  bool want_write = false;
  // Set by Poll.
  bool readable = false;  // input, end of file or an error is waiting
  bool writable = false;
  bool hangup = false;  // the other end is gone (hang-up or error)
};

// How a child program's run went: any of its numbers or flags set is a failure.
struct ChildResult {
  // 0 when the program was started, else the loader-style code (2 not found, 5 denied, 8 ...).
  int run_result = 0;
  // The exit code 0..255, or negated termination type when it did not end normally: -1 for an
  // interrupt signal (the host's Ctrl-C), -2 for any other signal (the critical error); 0 when
  // nothing ran. Never 0 when one of the two flags below is set.
  int exit_code = 0;
  int signal = 0;  // the signal that ended it, 0 when it exited
  // It was ended for writing past its file-size limit. The door's runs also count a file left
  // as large as the limit, and a caller sending far more than a receiver may store: whatever it
  // left is cut short and must not be used.
  bool size_limit_hit = false;
  // Set by the door's runs, never by the host: the caller went (carrier, time, the sysop, a
  // stop request) while a protocol ran, and the door ended it; or, after a send, before the
  // protocol's last words had gone out to him.
  bool caller_lost = false;
};

// A started child program. Destroying the handle of a child still running kills and reaps it.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Readable once the child has ended, for a Poll among the door's other descriptors; -1 when
  // the host cannot give one (then poll with a timeout and ask TryWait).
  virtual int WaitFd() const = 0;
  // Reaps the child if it has ended, without waiting: true and the result's exit code and
  // signal then (and on every later call).
  virtual bool TryWait(ChildResult* result) = 0;
  // Asks the child to end (SIGTERM); ends it at once (SIGKILL). Nothing once it was reaped.
  virtual void Terminate() = 0;
  virtual void Kill() = 0;
};

// Which way a pipe to a child carries the bytes.
enum class PipeDirection { kFromChild, kToChild };

class Env {
 public:
  virtual ~Env() = default;

  // Turns a path as the BBS files hold it (C:\RA\MSGBASE\Users.Bbs, relative, or native) into
  // a host path whose existing components match the disk without regard to letter case.
  virtual std::string ResolvePath(const std::string& path) = 0;
  // Full path of a directory or file: absolute, "." and ".." removed, case resolved.
  virtual std::string FullPath(const std::string& path) = 0;

  virtual Status Open(const std::string& path, OpenMode mode, ShareMode share,
                      std::unique_ptr<File>* file) = 0;
  // Creates the file, or truncates it when it exists; open for reading and writing, deny none.
  virtual Status Create(const std::string& path, std::unique_ptr<File>* file) = 0;
  // Creates an empty file when none exists; an existing one (another line's, perhaps just made)
  // is left as it is.
  virtual Status CreateIfMissing(const std::string& path) = 0;

  // Wildcards * and ? allowed in the last component; directories count.
  virtual bool FileExists(const std::string& path) = 0;
  virtual Status Stat(const std::string& path, DirEntry* entry) = 0;
  // Entries of a directory, "." and ".." left out; pattern ("*.*", "*.QWK") matched without
  // regard to case, in DOS fashion.
  virtual Status ListDir(const std::string& dir, const std::string& pattern,
                         std::vector<DirEntry>* entries) = 0;
  virtual Status RemoveFile(const std::string& path) = 0;
  virtual Status RenameFile(const std::string& from, const std::string& to) = 0;
  // The file a path leads to once its symbolic links are followed, a link to a link included:
  // the path itself when it is no link. A link to nothing gives the path it names, where a
  // file may be made. Only a link that this process's effective user or root owns is
  // followed: one that another user could make or change would lead a write wherever he
  // chose. Such a link gives access denied (5), with a message naming it and its owner.
  virtual Status LinkTarget(const std::string& path, std::string* target) = 0;
  // Gives the file at to the permissions of the one at from, and its owner and group as far as
  // this process may give them (a user who may not give a file away keeps it his own).
  virtual Status CopyOwnerAndMode(const std::string& from, const std::string& to) = 0;
  // Returns once the directory's entries (what a rename changed in it) are on the disk.
  virtual Status SyncDirectory(const std::string& dir) = 0;
  virtual Status MakeDir(const std::string& path) = 0;
  virtual Status RemoveDir(const std::string& path) = 0;
  virtual Status FreeDiskSpace(const std::string& dir, uint64_t* bytes) = 0;

  // Ends in the host separator.
  virtual std::string CurrentDirectory() = 0;
  virtual Status ChangeDirectory(const std::string& path) = 0;

  virtual std::string GetEnv(const std::string& name) = 0;
  // The directory of the running program's own executable, ending in the separator; empty
  // where the host cannot tell. Programs installed together find each other there.
  virtual std::string ProgramDirectory() { return std::string(); }

  // Whether the file system holding the path accepts byte-range locks.
  virtual bool ShareInstalled(const std::string& path) = 0;

  // From now until it is told another (an empty dir: none), nothing but this process changes
  // the directory: a run's own work directory while a packet is built there. A new file's name
  // is matched against its directory's names without regard to case, which reads the whole
  // directory, and a packet makes a file for each of its areas in one: the host may instead
  // read the own directory's names once and keep them, adding each file it makes, and tell from
  // them whether a name is there. That holds only while no name comes there unseen (one made in
  // another case would be missed, and a second file made beside it), so the names are read
  // again after the host changes the directory any other way, when a file it makes turns out to
  // be there already, and after it starts a child, which may write there.
  virtual void SetOwnDirectory(const std::string& dir) { (void)dir; }

  virtual LocalTime Now() = 0;
  // Minutes east of UTC of the host's local zone at that local date and time, daylight saving
  // included; 0 where the host cannot tell (a date its clock cannot hold).
  virtual int UtcOffsetMinutes(const LocalTime& local) = 0;
  // The local time of a moment given in seconds since 1970-01-01 UTC, as packet formats date
  // their replies.
  virtual LocalTime LocalTimeAt(int64_t unix_seconds) = 0;
  virtual void SleepMs(uint32_t ms) = 0;
  // Milliseconds of a clock that never goes back, for pauses and timeouts.
  virtual uint64_t MonotonicMs() = 0;
  // Waits until one of the items is ready or timeout_ms has passed (negative: no limit); every
  // item's results are set afresh. A signal ends the wait early, with nothing ready.
  virtual Status Poll(std::vector<PollItem>* items, int timeout_ms) = 0;

  // Starts the program and returns the run result: 0 with *child set when it was started, else
  // the loader's code (2 not found, 5 not executable, 8 no process could be made), told apart
  // from a program that ran and failed. While a child runs, an interrupt or quit signal from the
  // console is the child's: the door carries on with the child's termination type.
  virtual int StartChild(const ChildLaunch& launch, std::unique_ptr<ChildProcess>* child) = 0;
  // Starts the program and waits for it to end. Not an error when it could not be started: the
  // result's run_result says why.
  Status RunChild(const ChildLaunch& launch, ChildResult* result);

  // A pipe for a child's input or output: *door_fd is the door's end (non-blocking), *child_fd
  // the end for the child's descriptor map. Both are close-on-exec, so no other child inherits
  // them.
  virtual Status MakePipe(PipeDirection direction, int* door_fd, int* child_fd) = 0;
  // Never wait: *got is 0 when nothing is there yet, and *eof is set when the writer is gone.
  virtual Status ReadSome(int fd, void* buf, size_t n, size_t* got, bool* eof) = 0;
  // Never waits: *written may be less than n, 0 when the pipe is full.
  virtual Status WriteSome(int fd, const void* buf, size_t n, size_t* written) = 0;
  virtual Status CloseFd(int fd) = 0;

  // Receives the notices of the host itself (a DOS path on a drive that is not mapped).
  virtual void SetNoticeSink(NoticeSink* sink) = 0;
};

// The own directory of an Env for as long as this lives.
class OwnDirectoryScope {
 public:
  OwnDirectoryScope(Env& env, const std::string& dir) : env_(env) { env_.SetOwnDirectory(dir); }
  ~OwnDirectoryScope() { env_.SetOwnDirectory(std::string()); }
  OwnDirectoryScope(const OwnDirectoryScope&) = delete;
  OwnDirectoryScope& operator=(const OwnDirectoryScope&) = delete;

 private:
  Env& env_;
};

// The real host. Drive letters map through JOLTO_DRIVE_<letter>.
std::unique_ptr<Env> NewPosixEnv();

// Replaces the running program with another (a host path), which keeps the descriptors, the
// environment and the process: for a front end that only chooses what to run. Returns only
// when that failed, with the loader's code (2 not found, 5 not executable ...).
int ReplaceProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace jolto
