// Shared opens and locks against a real second process, and the file and directory tests.
#include "common/file_util.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/host/local_socket.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::TempDir;
using testing::WriteText;

// Another program on the same BBS: it holds the file open deny-write, or holds a byte range
// locked, until released or until hold_ms have passed (hold_ms < 0: until released).
class HolderProcess {
 public:
  enum class Kind { kDenyWrite, kLockRange };

  HolderProcess(const std::string& path, Kind kind, int hold_ms) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      std::unique_ptr<Env> env = NewPosixEnv();
      std::unique_ptr<File> file;
      ShareMode share = kind == Kind::kDenyWrite ? ShareMode::kDenyWrite : ShareMode::kDenyNone;
      bool ok = env->Open(path, OpenMode::kReadWrite, share, &file).ok();
      if (ok && kind == Kind::kLockRange) ok = file->Lock(kLockOffset, kLockLength).ok();
      char c = ok ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      struct pollfd p = {release[0], POLLIN, 0};
      ::poll(&p, 1, hold_ms);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char c = 'n';
    if (::read(ready[0], &c, 1) != 1 || c != 'y') ADD_FAILURE() << "holder did not take the file";
    ::close(ready[0]);
  }

  ~HolderProcess() {
    Release();
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  void Release() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
  }

  static constexpr uint32_t kLockOffset = 10;
  static constexpr uint32_t kLockLength = 1;

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
};

class FileUtilTest : public ::testing::Test {
 protected:
  std::unique_ptr<Env> env_ = NewPosixEnv();
  TempDir dir_;
};

TEST_F(FileUtilTest, OpenSucceedsOnceTheOtherProgramLetsGo) {
  // Another line holds Dupe.Jol while it posts a reply file: 2 s, tried every 800 ms. Attempts
  // at 0, 0.8 and 1.6 s are refused and the one at 2.4 s gets in; a loaded machine may shift
  // that by one either way, never to the second attempt or past the sixth.
  std::string path = dir_.File("Dupe.Jol");
  WriteText(path, "x");
  HolderProcess holder(path, HolderProcess::Kind::kDenyWrite, 2000);
  int attempts = 1;
  std::unique_ptr<File> file;
  Status last;
  ASSERT_TRUE(OpenWithRetry(*env_, path, OpenMode::kReadWrite, ShareMode::kDenyWrite, {240, 800},
                            &file, &last, [&] { ++attempts; }));
  EXPECT_TRUE(last.ok());
  EXPECT_GE(attempts, 3);
  EXPECT_LE(attempts, 6);
}

TEST_F(FileUtilTest, OpenGivesUpAfterTheTriesWithAccessDenied) {
  std::string path = dir_.File("Dupe.Jol");
  WriteText(path, "x");
  HolderProcess holder(path, HolderProcess::Kind::kDenyWrite, -1);
  FaultEnv env(*env_);
  env.SetRealSleep(false);
  int retries = 0;
  std::unique_ptr<File> file;
  Status last;
  EXPECT_FALSE(OpenWithRetry(env, path, OpenMode::kReadWrite, ShareMode::kDenyWrite, {4, 250},
                             &file, &last, [&] { ++retries; }));
  EXPECT_EQ(last.code(), kDosAccessDenied);
  EXPECT_EQ(retries, 3);
  EXPECT_EQ(env.slept_ms(), 750u);
  EXPECT_EQ(file, nullptr);
}

TEST_F(FileUtilTest, OpenErrorsOtherThanASharingConflictAreNotRetried) {
  FaultEnv env(*env_);
  env.SetRealSleep(false);
  // Access denied for lack of permission (here: a directory opened as a file, which no waiting
  // changes) fails at once although it carries the sharing conflict's code.
  struct {
    std::string path;
    int code;
  } cases[] = {{dir_.File("missing.dat"), kDosFileNotFound},
               {dir_.File("nodir/missing.dat"), kDosPathNotFound},
               {dir_.path(), kDosAccessDenied}};
  for (const auto& c : cases) {
    int retries = 0;
    std::unique_ptr<File> file;
    Status last;
    EXPECT_FALSE(OpenWithRetry(env, c.path, OpenMode::kRead, ShareMode::kDenyNone, {240, 1000},
                               &file, &last, [&] { ++retries; }));
    EXPECT_EQ(last.code(), c.code) << c.path;
    EXPECT_EQ(retries, 0) << c.path;
  }
  EXPECT_EQ(env.slept_ms(), 0u);
}

TEST_F(FileUtilTest, LockViolationIsRetriedUntilTheRangeIsFree) {
  std::string path = dir_.File("MsgInfo.Bbs");
  WriteText(path, std::string(406, '\0'));
  std::unique_ptr<File> file;
  ASSERT_TRUE(env_->Open(path, OpenMode::kReadWrite, ShareMode::kDenyNone, &file).ok());
  {
    HolderProcess holder(path, HolderProcess::Kind::kLockRange, -1);
    FaultEnv env(*env_);
    env.SetRealSleep(false);
    EXPECT_EQ(LockWithRetry(env, *file, HolderProcess::kLockOffset, 1, {3, 100}),
              kDosLockViolation);
    EXPECT_EQ(env.slept_ms(), 200u);
    // A byte beside the held one is free at once.
    EXPECT_EQ(LockWithRetry(env, *file, HolderProcess::kLockOffset + 1, 1, {3, 100}), 0);
    EXPECT_EQ(UnlockRegion(*file, HolderProcess::kLockOffset + 1, 1), 0);
  }
  HolderProcess holder(path, HolderProcess::Kind::kLockRange, 300);
  EXPECT_EQ(LockWithRetry(*env_, *file, HolderProcess::kLockOffset, 1, {50, 50}), 0);
  EXPECT_EQ(UnlockRegion(*file, HolderProcess::kLockOffset, 1), 0);
}

// Another open of this process holds the file deny-write, or holds the lock byte, and lets go
// once the host's clock has moved on by release_ms: the waits pass on the host's clock alone.
class ReleasingEnv : public FaultEnv {
 public:
  ReleasingEnv(Env& base, std::unique_ptr<File> holder, uint64_t release_ms)
      : FaultEnv(base), holder_(std::move(holder)), release_ms_(release_ms) {
    SetRealSleep(false);
  }
  void SleepMs(uint32_t ms) override {
    FaultEnv::SleepMs(ms);
    if (holder_ != nullptr && slept_ms() >= release_ms_) holder_.reset();
  }

 private:
  std::unique_ptr<File> holder_;
  uint64_t release_ms_;
};

TEST_F(FileUtilTest, ADoorGetsInAsSoonAsTheHolderLetsGo) {
  // The budget is 240 attempts a second apart, and a holder that is done within milliseconds
  // costs the waiter milliseconds, not a whole second; the notice still comes once a second.
  std::string path = dir_.File("Dupe.Jol");
  WriteText(path, std::string(408, '\0'));
  constexpr uint32_t kFewMs = 20;
  struct {
    bool lock_byte;
    uint64_t release_ms;
    int notices;
  } cases[] = {{false, 1, 1}, {false, 2500, 3}, {false, 5000, 5},
               {true, 1, 1},  {true, 2500, 3},  {true, 5000, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.lock_byte ? "lock byte held " : "deny-write open held ") +
                 std::to_string(c.release_ms) + " ms");
    std::unique_ptr<File> holder;
    ASSERT_TRUE(env_->Open(path, OpenMode::kReadWrite,
                           c.lock_byte ? ShareMode::kDenyNone : ShareMode::kDenyWrite, &holder)
                    .ok());
    if (c.lock_byte) {
      ASSERT_TRUE(holder->Lock(407, 1).ok());
    }
    ReleasingEnv env(*env_, std::move(holder), c.release_ms);
    int notices = 0;
    std::unique_ptr<File> file;
    if (c.lock_byte) {
      ASSERT_TRUE(env.Open(path, OpenMode::kReadWrite, ShareMode::kDenyNone, &file).ok());
      EXPECT_EQ(LockWithRetry(env, *file, 407, 1, {240, 1000}), 0);
    } else {
      EXPECT_TRUE(OpenWithRetry(env, path, OpenMode::kReadWrite, ShareMode::kDenyWrite, {240, 1000},
                                &file, nullptr, [&] { ++notices; }));
      EXPECT_EQ(notices, c.notices);
    }
    EXPECT_GE(env.slept_ms(), c.release_ms);
    EXPECT_LE(env.slept_ms(), c.release_ms + kFewMs);
  }
}

TEST_F(FileUtilTest, LockErrorsOtherThanViolationReturnAtOnce) {
  std::string path = dir_.File("MsgInfo.Bbs");
  WriteText(path, "x");
  std::unique_ptr<File> file;
  ASSERT_TRUE(env_->Open(path, OpenMode::kReadWrite, ShareMode::kDenyNone, &file).ok());
  ASSERT_TRUE(file->Close().ok());
  FaultEnv env(*env_);
  env.SetRealSleep(false);
  EXPECT_EQ(LockWithRetry(env, *file, 0, 1, {240, 1000}), kDosInvalidHandle);
  EXPECT_EQ(env.slept_ms(), 0u);
  EXPECT_EQ(UnlockRegion(*file, 0, 1), kDosInvalidHandle);
}

TEST_F(FileUtilTest, FileExistsMatchesWildcardsDirectoriesAndCase) {
  WriteText(dir_.File("BBSID.QWK"), "abc");
  ASSERT_EQ(::mkdir(dir_.File("sub").c_str(), 0755), 0);
  EXPECT_TRUE(FileExists(*env_, dir_.File("BBSID.QWK")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("bbsid.qwk")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("*.QWK")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("BBSID.?WK")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("sub")));
  EXPECT_FALSE(FileExists(*env_, dir_.File("*.REP")));
  EXPECT_FALSE(FileExists(*env_, dir_.File("BBSID.REP")));
  // An empty name is no file, although the host would find the current directory with it.
  EXPECT_FALSE(FileExists(*env_, ""));
}

TEST_F(FileUtilTest, FileSizeByNameOfFirstMatchOrMinusOne) {
  WriteText(dir_.File("A.TXT"), "12345");
  WriteText(dir_.File("B.TXT"), "1");
  EXPECT_EQ(FileSizeByName(*env_, dir_.File("a.txt")), 5);
  EXPECT_EQ(FileSizeByName(*env_, dir_.File("*.TXT")), 5);
  EXPECT_EQ(FileSizeByName(*env_, dir_.File("B.TXT")), 1);
  EXPECT_EQ(FileSizeByName(*env_, dir_.File("missing.txt")), -1);
  EXPECT_EQ(FileSizeByName(*env_, dir_.File("nodir/A.TXT")), -1);
  EXPECT_EQ(FileSizeByName(*env_, ""), -1);
}

TEST_F(FileUtilTest, ClearDirectoryDeletesFilesAndLinksOnly) {
  WriteText(dir_.File("MESSAGES.DAT"), "x");
  WriteText(dir_.File("control.dat"), "y");
  ASSERT_EQ(::mkdir(dir_.File("keep").c_str(), 0755), 0);
  WriteText(dir_.File("keep/inner"), "z");
  ASSERT_EQ(::mkdir(dir_.File("work").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir_.File("keep").c_str(), dir_.File("work/BBSID.MSG").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.File("gone").c_str(), dir_.File("work/dangling").c_str()), 0);
  ClearDirectory(*env_, dir_.path());
  EXPECT_FALSE(FileExists(*env_, dir_.File("MESSAGES.DAT")));
  EXPECT_FALSE(FileExists(*env_, dir_.File("control.dat")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("keep/inner")));
  // Links to a directory, or to nothing, are removed; what they point at stays.
  ClearDirectory(*env_, dir_.File("work/"));
  EXPECT_EQ(::rmdir(dir_.File("work").c_str()), 0);
  EXPECT_TRUE(FileExists(*env_, dir_.File("keep/inner")));
  // A directory that does not exist is no error.
  ClearDirectory(*env_, dir_.File("nodir/"));

  // A socket stays unless asked for, and then goes like a file.
  int fd = -1;
  const Status listened = ListenLocalSocket(dir_.File("console.sock"), &fd);
  ASSERT_TRUE(listened.ok()) << listened.message();
  WriteText(dir_.File("NEWFILES.DAT"), "n");
  ClearDirectory(*env_, dir_.path());
  EXPECT_FALSE(FileExists(*env_, dir_.File("NEWFILES.DAT")));
  DirEntry entry;
  ASSERT_TRUE(env_->Stat(dir_.File("console.sock"), &entry).ok());
  EXPECT_TRUE(entry.is_special);
  ClearDirectory(*env_, dir_.path(), /*special_too=*/true);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("console.sock")));
  EXPECT_TRUE(FileExists(*env_, dir_.File("keep/inner")));
  CloseLocalSocket(fd);
}

TEST(AddBackslashTest, AppendsTheHostSeparatorOnce) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"/tmp/work", "/tmp/work/"},
               {"/tmp/work/", "/tmp/work/"},
               {"C:\\RA\\", "C:\\RA\\"},
               {"C:", "C:/"},
               {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace jolto
