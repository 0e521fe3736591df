#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/host/env.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

class RecordingSink : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

class PosixEnvTest : public ::testing::Test {
 protected:
  std::unique_ptr<Env> env = NewPosixEnv();
  TempDir dir;
};

// Waits until the child has written its ready byte, so the parent tests while the child holds.
void AwaitReady(int fd) {
  char c;
  ASSERT_EQ(read(fd, &c, 1), 1);
}

TEST_F(PosixEnvTest, NamesMatchWithoutRegardToCaseAndNewFilesKeepTheirCase) {
  std::filesystem::create_directories(dir.File("RA/MsgBase"));
  WriteText(dir.File("RA/MsgBase/MSGHDR.BBS"), "hdr");

  EXPECT_EQ(env->ResolvePath(dir.File("ra/msgbase/MsgHdr.Bbs")), dir.File("RA/MsgBase/MSGHDR.BBS"));
  EXPECT_TRUE(env->FileExists(dir.File("Ra\\MSGBASE\\msghdr.bbs")));

  std::unique_ptr<File> f;
  ASSERT_TRUE(env->Create(dir.File("ra/msgbase/MsgTxt.Bbs"), &f).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_TRUE(std::filesystem::exists(dir.File("RA/MsgBase/MsgTxt.Bbs")));
}

TEST_F(PosixEnvTest, DriveLettersMapThroughTheEnvironment) {
  std::filesystem::create_directories(dir.File("c/RA"));
  WriteText(dir.File("c/RA/Config.Ra"), "x");
  setenv("JOLTO_DRIVE_Q", dir.File("c").c_str(), 1);
  unsetenv("JOLTO_DRIVE_R");
  RecordingSink sink;
  env->SetNoticeSink(&sink);

  EXPECT_TRUE(env->FileExists("Q:\\ra\\CONFIG.RA"));
  EXPECT_EQ(env->FullPath("q:\\RA\\..\\RA\\"), dir.File("c/RA/"));

  std::unique_ptr<File> f;
  EXPECT_EQ(env->Open("R:\\RA\\Config.Ra", OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 3);
  EXPECT_FALSE(env->FileExists("R:\\RA\\Config.Ra"));
  ASSERT_EQ(sink.notices.size(), 1u);
  EXPECT_NE(sink.notices[0].find("JOLTO_DRIVE_R"), std::string::npos);
  env->SetNoticeSink(nullptr);
  unsetenv("JOLTO_DRIVE_Q");
}

TEST_F(PosixEnvTest, ErrorCodesFollowDos) {
  std::unique_ptr<File> f;
  EXPECT_EQ(env->Open(dir.File("none.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 2);
  EXPECT_EQ(env->Open(dir.File("nodir/x.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(),
            3);
  EXPECT_EQ(env->Open(dir.path(), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 5);

  WriteText(dir.File("short.dat"), "abc");
  ASSERT_TRUE(env->Open(dir.File("short.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
  char buf[10];
  EXPECT_EQ(f->ReadExact(buf, 10).code(), 100);
  EXPECT_EQ(f->Write("x", 1).code(), 5);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(f->Close().code(), 6);
  EXPECT_EQ(f->Seek(0).code(), 6);
}

TEST_F(PosixEnvTest, CreateIfMissingNeverTruncates) {
  WriteText(dir.File("Users.Jol"), "another line's record");
  ASSERT_TRUE(env->CreateIfMissing(dir.File("USERS.JOL")).ok());
  EXPECT_EQ(ReadText(dir.File("Users.Jol")), "another line's record");
  ASSERT_TRUE(env->CreateIfMissing(dir.File("Dupe.Jol")).ok());
  EXPECT_EQ(ReadText(dir.File("Dupe.Jol")), "");
  EXPECT_EQ(env->CreateIfMissing(dir.File("nodir/Dupe.Jol")).code(), 3);
}

TEST_F(PosixEnvTest, FullDiskIsAWriteFailure) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->Open("/dev/full", OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok());
  EXPECT_EQ(f->Write("abc", 3).code(), 101);
}

TEST_F(PosixEnvTest, DenyWriteExcludesASecondDenyWriteOpenUntilClosed) {
  WriteText(dir.File("Dupe.Jol"), "");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    auto child_env = NewPosixEnv();
    std::unique_ptr<File> held;
    if (!child_env->Open(dir.File("dupe.jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &held)
             .ok()) {
      _exit(1);
    }
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  AwaitReady(ready[0]);

  std::unique_ptr<File> f;
  EXPECT_EQ(env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &f).code(),
            5);
  // Deny-none opens are not affected.
  EXPECT_TRUE(env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok());

  char c = 'g';
  ASSERT_EQ(write(release[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &f).ok());
}

TEST_F(PosixEnvTest, DenyWriteConflictsWithinOneProcessToo) {
  WriteText(dir.File("Dupe.Jol"), "");
  std::unique_ptr<File> a, b;
  ASSERT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &a).ok());
  EXPECT_EQ(env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &b).code(),
            5);
  ASSERT_TRUE(a->Close().ok());
  EXPECT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &b).ok());
}

TEST_F(PosixEnvTest, RegionLockOfAKilledHolderIsReleased) {
  WriteText(dir.File("MsgInfo.Bbs"), std::string(406, '\0'));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    auto child_env = NewPosixEnv();
    std::unique_ptr<File> held;
    if (!child_env->Open(dir.File("MsgInfo.Bbs"), OpenMode::kReadWrite, ShareMode::kDenyNone, &held)
             .ok() ||
        !held->Lock(407, 1).ok()) {
      _exit(1);
    }
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  AwaitReady(ready[0]);

  std::unique_ptr<File> f;
  ASSERT_TRUE(
      env->Open(dir.File("MsgInfo.Bbs"), OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok());
  EXPECT_EQ(f->Lock(407, 1).code(), 33);
  EXPECT_TRUE(f->Lock(406, 1).ok()) << "only the held byte is excluded";

  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(f->Lock(407, 1).ok());
  EXPECT_TRUE(f->Unlock(407, 1).ok());
  EXPECT_TRUE(env->ShareInstalled(dir.File("MsgInfo.Bbs")));
  EXPECT_TRUE(env->ShareInstalled(dir.path())) << "the door asks about the message-base directory";
  EXPECT_FALSE(env->ShareInstalled(dir.File("missing/")));
}

TEST_F(PosixEnvTest, ListsAndRemovesDirectories) {
  ASSERT_TRUE(env->MakeDir(dir.File("1976.JOL")).ok());
  WriteText(dir.File("1976.JOL/MESSAGES.DAT"), "m");
  WriteText(dir.File("1976.JOL/CONTROL.DAT"), "c");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(env->ListDir(dir.File("1976.jol/"), "*.*", &entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "CONTROL.DAT");
  EXPECT_NE(entries[0].dos_time, 0u);
  EXPECT_TRUE(env->FileExists(dir.File("1976.JOL/*.DAT")));
  EXPECT_FALSE(env->FileExists(dir.File("1976.JOL/*.QWK")));
  EXPECT_EQ(env->RemoveDir(dir.File("1976.JOL")).code(), 5) << "not empty";
  for (const auto& e : entries) ASSERT_TRUE(env->RemoveFile(dir.File("1976.JOL/") + e.name).ok());
  EXPECT_TRUE(env->RemoveDir(dir.File("1976.JOL")).ok());
  EXPECT_EQ(env->RemoveDir(dir.File("1976.JOL")).code(), 3);
}

TEST_F(PosixEnvTest, ChildProgramsRunWithoutAShell) {
  ChildResult r;
  ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c", "pwd > out.txt; read x || exit 7"};
  child.working_dir = dir.path();
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 0);
  EXPECT_EQ(r.exit_code, 7) << "standard input is at end of file";
  EXPECT_EQ(ReadText(dir.File("out.txt")), dir.path().substr(0, dir.path().size() - 1) + "\n");

  // Words reach the program as they are: no globbing, no expansion.
  child.program = "/bin/echo";
  child.args = {"*.*", "$HOME", "a;b"};
  int fd = open(dir.File("echo.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  child.stdout_fd = fd;
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  close(fd);
  EXPECT_EQ(ReadText(dir.File("echo.txt")), "*.* $HOME a;b\n");
}

TEST_F(PosixEnvTest, ChildThatCannotStartOrDiesIsToldApart) {
  ChildResult r;
  ChildSpec child;
  child.program = dir.File("no-such-program");
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 2);

  WriteText(dir.File("not-executable"), "data");
  child.program = dir.File("not-executable");
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 5);

  child.program = "/bin/sh";
  child.args = {"-c", "kill -TERM $$"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 0);
  EXPECT_EQ(r.exit_code, -2);
  EXPECT_EQ(r.signal, SIGTERM);

  child.args = {"-c", "kill -INT $$"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, -1);
}

TEST_F(PosixEnvTest, ConsoleSignalsAndClosedPipesDoNotEndTheRun) {
  // Ctrl-C at the console reaches the child and the door alike; only the child ends.
  ChildResult r;
  ChildSpec child;
  child.program = "/bin/sh";
  child.args = {"-c", "kill -INT $PPID; sleep 0.2; exit 3"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, 3);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

}  // namespace
}  // namespace jolto
