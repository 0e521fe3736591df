/*
 * Exercises the Env that NewPosixEnv returns against the real host: paths and their case,
 * DOS-style error codes, file positions, share modes and locks, local time, directories and child
 * programs. The tests share one fixture and mostly set up files with plain library calls, act
 * through env, then read the disk back independently, so that env is not checked only against
 * itself. Locks between processes are tested by forking a holder and passing single bytes over
 * pipes, which fixes the order without timed sleeps. Several tests change state of the whole
 * process, such as environment variables and signal handling, which a new fixture does not reset.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Keeps the notices in the order they arrive, so a test can check how many came as well as what
// they say.
class RecordingSink : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// GoogleTest builds a new fixture for each test, so names kept by one Env or a sink set on it do
// not carry over to the next test.
class PosixEnvTest : public ::testing::Test {
 protected:
  std::unique_ptr<Env> env = NewPosixEnv();
  TempDir dir;
};

// Waits until the child has written its ready byte, so the parent tests while the child holds.
void AwaitReady(int fd) {
  char c;
  // ASSERT_EQ needs a function returning void, and on failure it returns from this helper only,
  // not from the test that called it.
  ASSERT_EQ(read(fd, &c, 1), 1);
}

TEST_F(PosixEnvTest, NamesMatchWithoutRegardToCaseAndNewFilesKeepTheirCase) {
  std::filesystem::create_directories(dir.File("RA/MsgBase"));
  WriteText(dir.File("RA/MsgBase/MSGHDR.BBS"), "hdr");

  // Directories and file name all differ in case from the disk; the answer must be spelled as the
  // disk has it.
  EXPECT_EQ(env->ResolvePath(dir.File("ra/msgbase/MsgHdr.Bbs")), dir.File("RA/MsgBase/MSGHDR.BBS"));
  // Backslashes separate path parts just as slashes do.
  EXPECT_TRUE(env->FileExists(dir.File("Ra\\MSGBASE\\msghdr.bbs")));

  std::unique_ptr<File> f;
  // The directories exist and resolve to RA/MsgBase, while the last part matches nothing and so
  // keeps the spelling given here.
  ASSERT_TRUE(env->Create(dir.File("ra/msgbase/MsgTxt.Bbs"), &f).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_TRUE(std::filesystem::exists(dir.File("RA/MsgBase/MsgTxt.Bbs")));
}

// In a directory the process owns, the names are read once and kept: what was there before,
// what the host made itself, what it removed and what a child made are all found as a fresh
// reading of the directory would find them.
TEST_F(PosixEnvTest, NamesOfAnOwnDirectoryAreKeptAsTheDirectoryHoldsThem) {
  const std::string work = dir.File("1976.JOL/");
  std::filesystem::create_directories(work);
  // Written before the scope opens and without env, so only a reading of the directory can find
  // it.
  WriteText(work + "messages.dat", "left over");
  auto create = [&](const std::string& name, const std::string& text) {
    std::unique_ptr<File> f;
    ASSERT_TRUE(env->Create(work + name, &f).ok()) << name;
    ASSERT_TRUE(f->Write(text.data(), text.size()).ok());
    ASSERT_TRUE(f->Close().ok());
  };
  // Joins the listed names with a space after each, so one comparison checks spelling, count and
  // order.
  auto names = [&] {
    std::vector<DirEntry> entries;
    EXPECT_TRUE(env->ListDir(work, "*.*", &entries).ok());
    std::string all;
    for (const DirEntry& e : entries) all += e.name + " ";
    return all;
  };
  {
    // The scope is opened with another case and no trailing slash, yet must cover the directory
    // that the paths in work name.
    OwnDirectoryScope own(*env, dir.File("1976.jol"));
    // This lands on the left-over messages.dat, which keeps its old spelling. Control.Dat is new,
    // and CONTROL.DAT then overwrites it, so three creates leave two files, holding "one" and
    // "three".
    create("MESSAGES.DAT", "one");
    create("Control.Dat", "two");
    create("CONTROL.DAT", "three");
    EXPECT_EQ(names(), "Control.Dat messages.dat ");
    EXPECT_EQ(ReadText(work + "messages.dat"), "one");
    EXPECT_EQ(ReadText(work + "Control.Dat"), "three");
    EXPECT_TRUE(env->FileExists(work + "control.dat"));
    EXPECT_FALSE(env->FileExists(work + "NEWS.ASC"));

    // Removal must also drop the kept name. If messages.dat were still remembered, the next create
    // would bring back the old lower-case spelling instead of MESSAGES.DAT.
    ASSERT_TRUE(env->RemoveFile(work + "MESSAGES.DAT").ok());
    create("MESSAGES.DAT", "four");
    EXPECT_EQ(names(), "Control.Dat MESSAGES.DAT ");

    ChildResult r;
    ChildLaunch child;
    child.program = "/bin/sh";
    // The shell makes this file behind env's back, after NEWS.ASC was already found absent above,
    // so names kept from before the child ran would give a stale answer.
    child.args = {"-c", "echo x > news.asc"};
    child.working_dir = work;
    ASSERT_TRUE(env->RunChild(child, &r).ok());
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_TRUE(env->FileExists(work + "NEWS.ASC")) << "the child's file";
    create("NEWS.ASC", "five");
    EXPECT_EQ(names(), "Control.Dat MESSAGES.DAT news.asc ");
    EXPECT_EQ(ReadText(work + "news.asc"), "five");
  }
  // Out of the scope the directory is read for every file as before.
  WriteText(work + "door.id", "six");
  // door.id was made without env after the scope closed. Had the old names still been used,
  // DOOR.ID would become a second file and door.id would still hold "six".
  create("DOOR.ID", "seven");
  EXPECT_EQ(ReadText(work + "door.id"), "seven");
}

TEST_F(PosixEnvTest, DriveLettersMapThroughTheEnvironment) {
  std::filesystem::create_directories(dir.File("c/RA"));
  WriteText(dir.File("c/RA/Config.Ra"), "x");
  // The variable for a letter holds the host directory that stands for the drive's root, so
  // Q:\ra\CONFIG.RA leads to c/RA/Config.Ra under the temporary directory.
  setenv("JOLTO_DRIVE_Q", dir.File("c").c_str(), 1);
  // Cleared so that a setting on the machine running the test cannot make drive R valid.
  unsetenv("JOLTO_DRIVE_R");
  RecordingSink sink;
  env->SetNoticeSink(&sink);

  EXPECT_TRUE(env->FileExists("Q:\\ra\\CONFIG.RA"));
  // A lower-case drive letter works too, the ".." is folded away, and the trailing separator
  // survives as a slash.
  EXPECT_EQ(env->FullPath("q:\\RA\\..\\RA\\"), dir.File("c/RA/"));

  std::unique_ptr<File> f;
  EXPECT_EQ(env->Open("R:\\RA\\Config.Ra", OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 3);
  EXPECT_FALSE(env->FileExists("R:\\RA\\Config.Ra"));
  // Both the Open and the FileExists above used the unmapped drive, but only one notice is given,
  // and it names the variable to set.
  ASSERT_EQ(sink.notices.size(), 1u);
  EXPECT_NE(sink.notices[0].find("JOLTO_DRIVE_R"), std::string::npos);
  // The sink is a local while env belongs to the fixture and outlives it, so the pointer is taken
  // back before the sink is destroyed.
  env->SetNoticeSink(nullptr);
  unsetenv("JOLTO_DRIVE_Q");
}

TEST_F(PosixEnvTest, ErrorCodesFollowDos) {
  std::unique_ptr<File> f;
  // A missing file in an existing directory gives 2, a missing directory gives 3, and opening a
  // directory as a file gives 5.
  EXPECT_EQ(env->Open(dir.File("none.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 2);
  EXPECT_EQ(env->Open(dir.File("nodir/x.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).code(),
            3);
  EXPECT_EQ(env->Open(dir.path(), OpenMode::kRead, ShareMode::kDenyNone, &f).code(), 5);

  WriteText(dir.File("short.dat"), "abc");
  ASSERT_TRUE(env->Open(dir.File("short.dat"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
  char buf[10];
  // Ten bytes are asked of a three-byte file. ReadExact treats the shortfall as an error, where
  // Read would just report a smaller count.
  EXPECT_EQ(f->ReadExact(buf, 10).code(), 100);
  // The file was opened for reading only, so the write is refused as access denied.
  EXPECT_EQ(f->Write("x", 1).code(), 5);
  ASSERT_TRUE(f->Close().ok());
  // After a successful Close the object still exists but its handle is invalid, so a second Close
  // and a Seek both give 6.
  EXPECT_EQ(f->Close().code(), 6);
  EXPECT_EQ(f->Seek(0).code(), 6);
}

// A file keeps its own position: asking the size does not move it, reads and writes go on
// from it, and only an append-mode open writes at the end whatever the position.
TEST_F(PosixEnvTest, ReadsAndWritesGoOnFromTheFilesOwnPosition) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->Create(dir.File("pos.dat"), &f).ok());
  ASSERT_TRUE(f->Write("abcdef", 6).ok());
  ASSERT_TRUE(f->Seek(2).ok());
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 6u);
  // Asking the size left the position at 2, so XY replaces cd: abcdef becomes abXYef and the
  // position is 4. The next read asks for four bytes and gets the two that remain, "ef", without
  // an error.
  ASSERT_TRUE(f->Write("XY", 2).ok());
  uint64_t pos = 0;
  ASSERT_TRUE(f->Position(&pos).ok());
  EXPECT_EQ(pos, 4u);
  char buf[4] = {};
  size_t got = 0;
  ASSERT_TRUE(f->Read(buf, sizeof buf, &got).ok());
  EXPECT_EQ(std::string(buf, got), "ef");
  // The read already left the position at 6, so it is moved away first; otherwise SeekEnd could do
  // nothing and still pass.
  ASSERT_TRUE(f->Seek(1).ok());
  ASSERT_TRUE(f->SeekEnd().ok());
  ASSERT_TRUE(f->Position(&pos).ok());
  EXPECT_EQ(pos, 6u);
  ASSERT_TRUE(f->Close().ok());

  ASSERT_TRUE(env->Open(dir.File("pos.dat"), OpenMode::kAppend, ShareMode::kDenyNone, &f).ok());
  // Without append mode, Z would go to offset 0 and give ZbXYef.
  ASSERT_TRUE(f->Seek(0).ok());
  ASSERT_TRUE(f->Write("Z", 1).ok());
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(ReadText(dir.File("pos.dat")), "abXYefZ");
}

TEST_F(PosixEnvTest, CreateIfMissingNeverTruncates) {
  WriteText(dir.File("Users.Jol"), "another line's record");
  // The name differs in case from the existing file, which must be recognised and left with its
  // contents, not joined by a second, empty one.
  ASSERT_TRUE(env->CreateIfMissing(dir.File("USERS.JOL")).ok());
  EXPECT_EQ(ReadText(dir.File("Users.Jol")), "another line's record");
  ASSERT_TRUE(env->CreateIfMissing(dir.File("Dupe.Jol")).ok());
  EXPECT_EQ(ReadText(dir.File("Dupe.Jol")), "");
  // Only the file itself is created when missing; a missing directory is still an error.
  EXPECT_EQ(env->CreateIfMissing(dir.File("nodir/Dupe.Jol")).code(), 3);
}

// Another program's write shows in the file's age as this one's does.
TEST_F(PosixEnvTest, AFilesAgeCountsFromItsLastWriteByAnyone) {
  WriteText(dir.File("MsgTxt.Bbs"), "text");
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->Open(dir.File("MsgTxt.Bbs"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
  // Sets the time back by path, while f stays open and is not told about it.
  std::filesystem::last_write_time(
      dir.File("MsgTxt.Bbs"),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  uint64_t since = 0;
  ASSERT_TRUE(f->SinceModifiedMs(&since).ok());
  // One hour is 3600000 ms; the upper bound leaves a minute for a slow run.
  EXPECT_GE(since, 3600000u);
  EXPECT_LT(since, 3660000u);
  // The age must drop on the handle that is already open, so the modification time cannot be one
  // remembered from Open or from the previous call.
  WriteText(dir.File("MsgTxt.Bbs"), "more text");
  ASSERT_TRUE(f->SinceModifiedMs(&since).ok());
  EXPECT_LT(since, 60000u);
  ASSERT_TRUE(f->Close().ok());
  EXPECT_EQ(f->SinceModifiedMs(&since).code(), kDosInvalidHandle);
}

TEST_F(PosixEnvTest, FullDiskIsAWriteFailure) {
  // Linux's /dev/full opens normally and fails each write for lack of space, so the error has to
  // come from Write itself.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->Open("/dev/full", OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok());
  EXPECT_EQ(f->Write("abc", 3).code(), 101);
}

TEST_F(PosixEnvTest, DenyWriteExcludesASecondDenyWriteOpenUntilClosed) {
  WriteText(dir.File("Dupe.Jol"), "");
  // The child writes to ready once it holds the file; the parent writes to release when the child
  // may end.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  // The child leaves only through _exit, which skips destructors and exit handlers; otherwise it
  // would run the parent's fixture and test-framework cleanup a second time.
  if (pid == 0) {
    auto child_env = NewPosixEnv();
    std::unique_ptr<File> held;
    if (!child_env->Open(dir.File("dupe.jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &held)
             .ok()) {
      _exit(1);
    }
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // Blocks with the file still held until the parent has made its checks. The child never closes
    // the file; its exit gives it up.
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
  // The child must be fully gone before the next open, since its exit is what ends the exclusion.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &f).ok());
}

// Classic POSIX record locks do not conflict within the process that owns them, so the test with a
// forked holder does not cover this case.
TEST_F(PosixEnvTest, DenyWriteConflictsWithinOneProcessToo) {
  WriteText(dir.File("Dupe.Jol"), "");
  std::unique_ptr<File> a, b;
  ASSERT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &a).ok());
  EXPECT_EQ(env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &b).code(),
            5);
  // Closing must end the exclusion at once, even though the object a lives on.
  ASSERT_TRUE(a->Close().ok());
  EXPECT_TRUE(
      env->Open(dir.File("Dupe.Jol"), OpenMode::kReadWrite, ShareMode::kDenyWrite, &b).ok());
}

TEST_F(PosixEnvTest, RegionLockOfAKilledHolderIsReleased) {
  // With 406 bytes the last offset is 405, so the locks at 406 and 407 lie past the end of the
  // file, which must not matter.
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
    // Waits for a signal. SIGKILL cannot be caught, so the child gets no chance to unlock and the
    // release must come from the system.
    pause();
    _exit(0);
  }
  AwaitReady(ready[0]);

  std::unique_ptr<File> f;
  ASSERT_TRUE(
      env->Open(dir.File("MsgInfo.Bbs"), OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok());
  // 33 is the DOS lock violation. The call must come back with it rather than wait, as the holder
  // does not let go by itself.
  EXPECT_EQ(f->Lock(407, 1).code(), 33);
  EXPECT_TRUE(f->Lock(406, 1).ok()) << "only the held byte is excluded";

  kill(pid, SIGKILL);
  // Reaping the child first makes sure its descriptors are closed before the lock is tried again.
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(f->Lock(407, 1).ok());
  EXPECT_TRUE(f->Unlock(407, 1).ok());
  EXPECT_TRUE(env->ShareInstalled(dir.File("MsgInfo.Bbs")));
  EXPECT_TRUE(env->ShareInstalled(dir.path())) << "the door asks about the message-base directory";
  EXPECT_FALSE(env->ShareInstalled(dir.File("missing/")));
}

// The zone of a local date and time, daylight saving included, as the host's TZ has it.
TEST_F(PosixEnvTest, TheLocalZoneOfADateIsTheHosts) {
  const char* was = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; after this, was serves only to
  // tell an unset TZ from an empty one.
  const std::string saved = was != nullptr ? was : "";
  const auto at = [&](int year, int month, int day, int hour) {
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return env->UtcOffsetMinutes(t);
  };
  // In a POSIX zone string a positive number lies west of Greenwich, while UtcOffsetMinutes counts
  // east as positive: EST5 gives -300, and daylight time an hour more, -240. CET-1 gives 60 in
  // winter and 120 in summer. The rules are written out in the string, so the dates on which the
  // clocks change are fixed by the test.
  ASSERT_EQ(setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1), 0);
  // Makes the C library take up the new TZ; it is repeated after each change, including the final
  // restore.
  tzset();
  EXPECT_EQ(at(1995, 1, 6, 8), -300);
  EXPECT_EQ(at(1995, 7, 6, 8), -240);
  ASSERT_EQ(setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1), 0);
  tzset();
  EXPECT_EQ(at(2024, 1, 1, 12), 60);
  EXPECT_EQ(at(2024, 8, 1, 12), 120);
  ASSERT_EQ(setenv("TZ", "UTC0", 1), 0);
  tzset();
  EXPECT_EQ(at(1992, 3, 5, 21), 0);
  if (was != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(PosixEnvTest, ListsAndRemovesDirectories) {
  ASSERT_TRUE(env->MakeDir(dir.File("1976.JOL")).ok());
  WriteText(dir.File("1976.JOL/MESSAGES.DAT"), "m");
  WriteText(dir.File("1976.JOL/CONTROL.DAT"), "c");
  std::vector<DirEntry> entries;
  ASSERT_TRUE(env->ListDir(dir.File("1976.jol/"), "*.*", &entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  // MESSAGES.DAT was written first, so finding CONTROL.DAT in front shows that the listing does
  // not follow creation order.
  EXPECT_EQ(entries[0].name, "CONTROL.DAT");
  EXPECT_NE(entries[0].dos_time, 0u);
  // FileExists also accepts a wildcard, and is true when at least one name matches.
  EXPECT_TRUE(env->FileExists(dir.File("1976.JOL/*.DAT")));
  EXPECT_FALSE(env->FileExists(dir.File("1976.JOL/*.QWK")));
  EXPECT_EQ(env->RemoveDir(dir.File("1976.JOL")).code(), 5) << "not empty";
  // Entries hold bare names, so the directory has to be put in front of each.
  for (const auto& e : entries) ASSERT_TRUE(env->RemoveFile(dir.File("1976.JOL/") + e.name).ok());
  EXPECT_TRUE(env->RemoveDir(dir.File("1976.JOL")).ok());
  // When the directory to remove is itself missing, the code is 3, not the 2 used for a missing
  // file.
  EXPECT_EQ(env->RemoveDir(dir.File("1976.JOL")).code(), 3);
}

TEST_F(PosixEnvTest, ChildProgramsRunWithoutAShell) {
  ChildResult r;
  ChildLaunch child;
  child.program = "/bin/sh";
  // No descriptors are given here. The read fails at end of input, which leads to exit 7; an input
  // left open to a terminal would make the shell wait.
  child.args = {"-c", "pwd > out.txt; read x || exit 7"};
  child.working_dir = dir.path();
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 0);
  EXPECT_EQ(r.exit_code, 7) << "standard input is at end of file";
  // The temporary path ends in a slash and pwd prints none, so the last character is dropped
  // before the newline is added.
  EXPECT_EQ(ReadText(dir.File("out.txt")), dir.path().substr(0, dir.path().size() - 1) + "\n");

  // Words reach the program as they are: no globbing, no expansion.
  child.program = "/bin/echo";
  child.args = {"*.*", "$HOME", "a;b"};
  int fd = open(dir.File("echo.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The position in the list is the child's descriptor number: input comes from the null device,
  // while output and errors both go to fd.
  child.fds = {kChildDevNull, fd, fd};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  close(fd);
  EXPECT_EQ(ReadText(dir.File("echo.txt")), "*.* $HOME a;b\n");
}

TEST_F(PosixEnvTest, ChildThatCannotStartOrDiesIsToldApart) {
  ChildResult r;
  ChildLaunch child;
  child.program = dir.File("no-such-program");
  // RunChild itself succeeds even when the program cannot start; the reason is in run_result, 2
  // for a missing file and 5 for one that may not be executed.
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 2);

  WriteText(dir.File("not-executable"), "data");
  child.program = dir.File("not-executable");
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 5);

  child.program = "/bin/sh";
  // $$ is the shell's own process id, so the direct child dies of the signal. It did start, so
  // run_result stays 0, while exit_code becomes -2 and signal names the cause.
  child.args = {"-c", "kill -TERM $$"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.run_result, 0);
  EXPECT_EQ(r.exit_code, -2);
  EXPECT_EQ(r.signal, SIGTERM);

  // Death by interrupt is told apart from other signals: -1 instead of -2.
  child.args = {"-c", "kill -INT $$"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, -1);
}

TEST_F(PosixEnvTest, ConsoleSignalsAndClosedPipesDoNotEndTheRun) {
  IgnoreBrokenPipes();
  // Ctrl-C at the console reaches the child and the door alike; only the child ends.
  ChildResult r;
  ChildLaunch child;
  child.program = "/bin/sh";
  // $PPID is this test process. The short sleep keeps the child running while the interrupt
  // arrives, and exit 3 shows that the parent survived to collect the result.
  child.args = {"-c", "kill -INT $PPID; sleep 0.2; exit 3"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, 3);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, a write raises SIGPIPE, which would end the process by default. Since it
  // is ignored, the write returns -1 with EPIPE.
  close(fds[0]);
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

// Waits for the child through its descriptor, as the door's waits do, with a generous deadline.
bool AwaitEnd(Env& env, ChildProcess& child, ChildResult* result) {
  // The deadline is two minutes. Each Poll waits at most 1000 ms, so it is checked about once a
  // second even if the descriptor never becomes readable; TryWait alone decides whether the child
  // has ended.
  uint64_t deadline = env.MonotonicMs() + 120000;
  while (!child.TryWait(result)) {
    if (env.MonotonicMs() > deadline) return false;
    std::vector<PollItem> items = {{.fd = child.WaitFd(), .want_read = true}};
    if (!env.Poll(&items, 1000).ok()) return false;
  }
  return true;
}

TEST_F(PosixEnvTest, AChildHasOnlyItsMappedDescriptorsAndACleanSignalState) {
  // What the door holds open, ignores and blocks must not reach the child.
  int stray = open(dir.File("stray").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(stray, 3);
  IgnoreBrokenPipes();
  sigset_t block;
  sigemptyset(&block);
  // Blocked and ignored signals both pass through fork and exec, so the child has a clean state
  // only if they are reset before the program starts.
  sigaddset(&block, SIGUSR2);
  sigset_t old;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &old), 0);

  int out = open(dir.File("report").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ChildLaunch child;
  // Its own descriptors, with the one it opens to list them (3: any inherited one comes first).
  child.program = "/bin/ls";
  child.args = {"/proc/self/fd"};
  child.fds = {kChildDevNull, out, out};
  ChildResult r;
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, 0);
  child.program = "/bin/grep";
  // grep reads its own status file, so the masks shown are those the child received; all zeros
  // means nothing blocked and nothing ignored. Its lines follow those of ls because both write
  // through the same open file and share its position.
  child.args = {"-E", "^Sig(Blk|Ign)", "/proc/self/status"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, 0);
  // The old mask is put back before the final check, so a failure there does not leave SIGUSR2
  // blocked for later tests.
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(out);
  close(stray);
  EXPECT_EQ(ReadText(dir.File("report")),
            "0\n1\n2\n3\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST_F(PosixEnvTest, DescriptorsMayChangePlacesAndFilesStopAtTheLimit) {
  // The child's input and output swapped: each source is taken before any is replaced.
  int to_child = 0, child_in = 0, from_child = 0, child_out = 0;
  ASSERT_TRUE(env->MakePipe(PipeDirection::kToChild, &to_child, &child_in).ok());
  ASSERT_TRUE(env->MakePipe(PipeDirection::kFromChild, &from_child, &child_out).ok());
  ChildLaunch child;
  child.program = "/bin/sh";
  // Descriptor 0 is the pipe to write and 1 the pipe to read, so the shell reads from 1 and writes
  // to 0.
  child.args = {"-c", "read line <&1; echo \"got $line\" >&0"};
  child.fds = {child_out, child_in, 2};
  std::unique_ptr<ChildProcess> process;
  ASSERT_EQ(env->StartChild(child, &process), 0);
  // StartChild leaves the caller's descriptors open. The parent must close its copy of child_out,
  // or the read loop below would never see end of file.
  ASSERT_TRUE(env->CloseFd(child_in).ok());
  ASSERT_TRUE(env->CloseFd(child_out).ok());
  size_t written = 0;
  ASSERT_TRUE(env->WriteSome(to_child, "hello\n", 6, &written).ok());
  EXPECT_EQ(written, 6u);
  ASSERT_TRUE(env->CloseFd(to_child).ok());
  ChildResult r;
  // Waiting first means the whole answer is already in the pipe, so the loop reads it and then
  // reaches end of file without spinning on empty reads.
  ASSERT_TRUE(AwaitEnd(*env, *process, &r));
  EXPECT_EQ(r.exit_code, 0);
  std::string got;
  for (bool eof = false; !eof;) {
    char buf[64];
    size_t n = 0;
    ASSERT_TRUE(env->ReadSome(from_child, buf, sizeof buf, &n, &eof).ok());
    got.append(buf, n);
  }
  EXPECT_EQ(got, "got hello\n");
  ASSERT_TRUE(env->CloseFd(from_child).ok());

  // The shell is the direct child and head is its own child. The limit stops head at 1000 of 5000
  // bytes, and the shell then exits with head's failure.
  child.args = {"-c", "head -c 5000 /dev/zero > big"};
  child.fds = {kChildDevNull, kChildDevNull, kChildDevNull};
  child.working_dir = dir.path();
  child.file_size_limit = 1000;
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_FALSE(r.size_limit_hit) << "the shell exited; only its own child was stopped";
  EXPECT_EQ(std::filesystem::file_size(dir.File("big")), 1000u);

  // A program stopped by the limit itself says so.
  child.program = "/usr/bin/truncate";
  child.args = {"-s", "5000", "big2"};
  ASSERT_TRUE(env->RunChild(child, &r).ok());
  EXPECT_EQ(r.exit_code, -2);
  EXPECT_TRUE(r.size_limit_hit);
}

TEST_F(PosixEnvTest, AStartedChildIsWaitedForWithoutBlockingAndCanBeEnded) {
  int from_child = 0, child_out = 0;
  ASSERT_TRUE(env->MakePipe(PipeDirection::kFromChild, &from_child, &child_out).ok());
  ChildLaunch child;
  child.program = "/bin/sleep";
  child.args = {"120"};
  child.fds = {kChildDevNull, child_out, child_out};
  std::unique_ptr<ChildProcess> process;
  ASSERT_EQ(env->StartChild(child, &process), 0);
  ASSERT_TRUE(env->CloseFd(child_out).ok());
  ChildResult r;
  EXPECT_FALSE(process->TryWait(&r));
  char buf[8];
  // Both values start as the opposite of what is expected, so the checks show that ReadSome really
  // sets them.
  size_t got = 1;
  bool eof = true;
  ASSERT_TRUE(env->ReadSome(from_child, buf, sizeof buf, &got, &eof).ok());
  EXPECT_EQ(got, 0u) << "nothing written yet, and no wait for it";
  EXPECT_FALSE(eof);

  // Terminate only asks the child to end; the result still has to be collected by waiting.
  process->Terminate();
  ASSERT_TRUE(AwaitEnd(*env, *process, &r));
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.exit_code, -2);
  ASSERT_TRUE(env->ReadSome(from_child, buf, sizeof buf, &got, &eof).ok());
  EXPECT_TRUE(eof) << "the child's end of the pipe closed with it";
  ASSERT_TRUE(env->CloseFd(from_child).ok());

  // While a child runs, Ctrl-C at the console is the child's; a handle dropped while its child
  // runs ends and reaps it, and gives the interrupt back to the door.
  child.fds = {kChildDevNull, kChildDevNull, kChildDevNull};
  ASSERT_EQ(env->StartChild(child, &process), 0);
  struct sigaction now;
  // A null new action makes sigaction report the current one without changing it.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  process.reset();
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // Asks about children of the whole process, so it passes only if each child started earlier has
  // been reaped too.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "no child left to reap";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace jolto
