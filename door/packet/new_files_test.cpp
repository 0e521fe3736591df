// NEWFILES.DAT from Files.Ra, the area directories and their description lists.
#include "door/packet/new_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "common/text.h"
#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using Lines = std::vector<std::string>;

// Areas are collected in memory with AddFileArea and given files and lists on disk; Run then
// writes Files.Ra and builds, and List reads the result. The defaults switch the list on and put
// the last call at 12-31-91, so a test only sets what it is about.
class NewFilesTest : public PacketTest {
 protected:
  NewFilesTest() {
    run.config.NewFilesMode = ChoiceMode::kYes;
    run.config.BbsId = "FERN";
    run.bbs.FilesRaDir = tmp.path();
    run.exit_info.ExitUser.LastDate = "12-31-91";
  }

  // A file area n with its directory; Files.Ra is written by WriteFilesRa.
  std::string AddFileArea(int n, const std::string& name, uint16_t security = 0,
                          uint8_t flag1 = 0) {
    std::string dir = tmp.path() + "area" + std::to_string(n) + "/";
    std::filesystem::create_directory(dir);
    // Zeroed, so an area needs no security level or flags unless the test passes them.
    std::vector<uint8_t> rec(126, 0);
    PutString(rec, 0, 30, name);
    PutString(rec, 32, 40, dir.substr(0, dir.size() - 1));  // as the BBS stores it, no "/"
    PutWord(rec, 114, security);
    rec[116] = flag1;
    // Grows only when needed, so areas can be added in any order without losing a later record.
    if (files_ra_.size() < static_cast<size_t>(n) * 126)
      files_ra_.resize(static_cast<size_t>(n) * 126);
    std::copy(rec.begin(), rec.end(), files_ra_.begin() + (n - 1) * 126);
    return dir;
  }

  // Returns nothing because ASSERT_EQ can only be used in a void function. The time is set last,
  // since creating and resizing the file change it.
  static void AddFile(const std::string& path, size_t size, int year, int month, int day,
                      int hour = 12, int minute = 0) {
    WriteText(path, "");
    std::filesystem::resize_file(path, size);  // sparse: large sizes cost no disk
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // Lets mktime find out whether daylight saving applies; a fixed value could move the file by
    // an hour, and near midnight to another day.
    tm.tm_isdst = -1;
    struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  void Run() {
    // The case differs from the "Files.Ra" the builder opens, so the tests also depend on a lookup
    // that ignores case.
    WriteBytes(tmp.path() + "FILES.RA", files_ra_);
    BuildNewFilesList(run.NewFiles());
  }

  Lines List() const { return ReadLines(Work("NEWFILES.DAT")); }

  // The whole Files.Ra image, 126 bytes for each area; it reaches the disk in Run.
  std::vector<uint8_t> files_ra_;
};

// Covers the date limit from both sides, the order of the output, matching without regard to case
// and a size too wide for its column.
TEST_F(NewFilesTest, ListsFilesSinceTheLastCallInListOrder) {
  std::string dir = AddFileArea(1, "Utilities");
  AddFile(dir + "FOO.ZIP", 123456, 1992, 3, 5);
  AddFile(dir + "new.arj", 999, 1991, 12, 31, 0, 0);  // the since date itself
  // The evening before the limit, so it is left out although the list names it.
  AddFile(dir + "OLD.ZIP", 10, 1991, 12, 30, 23, 58);
  AddFile(dir + "DISC.ISO", 1234567890, 1992, 3, 6);
  // The list itself is dated now and so is among the new files, but no line names it. The indented
  // line is looked up by its first word, INDENTED, which matches no file.
  WriteText(dir + "files.bbs",
            "new.arj  Second in the directory, first in the list\r\n"
            "OLD.ZIP  Too old\r\n"
            "foo.zip  Great program\r\n"
            "  indented continuation that names no file\r\n"
            "MISSING.ZIP  Not in the directory\r\n"
            "DISC.ISO Larger than the size column\r\n");
  Run();
  EXPECT_EQ(List(), (Lines{"New Files from FERN", "", "Utilities",
                           "NEW.ARJ      12/31/91       999 Second in the directory, first in "
                           "the list",
                           "FOO.ZIP      03/05/92   123,456 Great program",
                           "DISC.ISO     03/06/921,234,567,890 Larger than the size column"}));
  EXPECT_NE(console.shown.find("Creating New Files List"), std::string::npos);
}

// 80 is the lowest year placed in the 1900s, and also the first year a DOS date can hold.
TEST_F(NewFilesTest, SinceDateCentury) {
  const struct {
    const char* date;
    int year, month, day;
  } cases[] = {{"12-31-91", 1991, 12, 31}, {"01-02-05", 2005, 1, 2}, {"06-15-80", 1980, 6, 15}};
  for (const auto& c : cases) {
    LocalTime t = UnpackDosDateTime(NewFilesSince(c.date));
    EXPECT_EQ(t.year, c.year) << c.date;
    EXPECT_EQ(t.month, c.month) << c.date;
    EXPECT_EQ(t.day, c.day) << c.date;
    // None of the parts can be negative, so a sum of 0 means that each is 0.
    EXPECT_EQ(t.hour + t.minute + t.second, 0) << c.date;
  }
}

TEST_F(NewFilesTest, LongDescriptionsContinueIndented) {
  std::string dir = AddFileArea(1, "Area");
  AddFile(dir + "A.TXT", 5, 1992, 1, 1);
  std::string words = "word0";
  // The words come to 199 characters, below the 240 limit, so nothing may be missing when the
  // lines are joined again.
  for (int i = 1; i < 30; ++i) words += " word" + std::to_string(i);
  WriteText(dir + "FILES.BBS", "A.TXT " + words + "\r\n");
  Run();
  Lines list = List();
  // Title, blank line, area name, the file's first line and at least one continuation.
  ASSERT_GE(list.size(), 5u);
  std::string joined = list[3];
  for (size_t i = 4; i < list.size(); ++i) {
    EXPECT_EQ(list[i].substr(0, 32), std::string(32, ' '));
    // The blank at a cut stays at the end of the line before, which is why joining the pieces
    // restores the text exactly.
    EXPECT_NE(list[i][32], ' ');
    joined += list[i].substr(32);
  }
  for (const std::string& line : list) EXPECT_LE(line.size(), 78u);
  EXPECT_EQ(joined, "A.TXT        01/01/92         5 " + words);
}

// The caller has level 50 and only the lowest flag, so areas 2 and 3 are closed to him. Areas 4 to
// 6 differ in their lists: one in the list directory, one missing, one naming no existing file.
TEST_F(NewFilesTest, AreaSelectionListsAndLimits) {
  run.exit_info.ExitUser.SecurityLevel = 50;
  run.exit_info.ExitUser.AccessFlags = {0x01, 0, 0, 0};
  std::string one = AddFileArea(1, "Open");
  std::string two = AddFileArea(2, "Needs level 60", 60);
  std::string three = AddFileArea(3, "Needs flag 2", 0, 0x02);
  std::string four = AddFileArea(4, "Own list");
  std::string five = AddFileArea(5, "No list");
  std::string six = AddFileArea(6, "Nothing listed");
  for (const std::string& d : {one, two, three, four, five, six}) {
    AddFile(d + "F.ZIP", 1, 1992, 2, 2);
    WriteText(d + "FILES.BBS", "F.ZIP from " + d + "\r\n");
  }
  std::filesystem::remove(five + "FILES.BBS");
  WriteText(six + "FILES.BBS", "G.ZIP not here\r\n");
  std::filesystem::create_directory(tmp.path() + "lists");
  // Given without a separator at the end; the builder adds it.
  run.bbs.Config.FileListDir = tmp.path() + "lists";
  WriteText(tmp.path() + "lists/FILES.4", "F.ZIP from the file list directory\r\n");
  for (int i = 0; i < 450; ++i) {
    AddFile(one + "N" + std::to_string(i) + ".ZIP", 1, 1992, 2, 2);
  }
  std::string list_one = "F.ZIP x\r\n";
  for (int i = 0; i < 450; ++i) list_one += "N" + std::to_string(i) + ".ZIP\r\n";
  WriteText(one + "FILES.BBS", list_one);
  Run();

  Lines list = List();
  // Title, blank line, "Open", its 399 files and another blank line come before this heading,
  // which puts it at index 403.
  auto header = std::find(list.begin(), list.end(), "Own list");
  ASSERT_NE(header, list.end());
  EXPECT_EQ(header[1].substr(32), "from the file list directory");
  EXPECT_EQ(std::count(list.begin(), list.end(), "Needs level 60"), 0);
  EXPECT_EQ(std::count(list.begin(), list.end(), "Needs flag 2"), 0);
  EXPECT_EQ(std::count(list.begin(), list.end(), "Nothing listed"), 0);
  EXPECT_NE(console.shown.find("Missing Files.Bbs in No list"), std::string::npos);
  // Area 1 holds 452 new files, its FILES.BBS among them; the table takes the first 400 the
  // directory search gives, so 399 of the listed ones come out.
  EXPECT_EQ(header - list.begin(), 4 + 399);
}

// The door runs with its work directory current; a Files.N there (or wherever it runs) is no
// list of the sysop's when FileListDir is empty.
TEST_F(NewFilesTest, WithoutFileListDirTheAreasOwnListIsRead) {
  std::string dir = AddFileArea(1, "Area");
  AddFile(dir + "F.ZIP", 1, 1992, 2, 2);
  WriteText(dir + "FILES.BBS", "F.ZIP from the area's own list\r\n");
  WriteText(Work("FILES.1"), "F.ZIP from a stray file\r\n");
  // The current directory belongs to the whole process, so the change is made in a child and the
  // other tests keep theirs.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = chdir(run.state.WorkDir.c_str()) == 0 ? 0 : 2;
    if (code == 0) Run();
    // Leaves without running destructors or exit handlers, so the child does not clean up what the
    // parent still uses. Code 2 tells a failed chdir from a successful run.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Lines list = List();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].substr(32), "from the area's own list");
}

// First, a caller who declined in ask mode gets no file at all. Then a Files.Ra that cannot be
// opened must end the run with its own message.
TEST_F(NewFilesTest, ModeWishAndMissingFilesRa) {
  run.config.NewFilesMode = ChoiceMode::kAsk;
  run.user.WantNewFiles = false;
  Run();
  EXPECT_FALSE(InWork("NEWFILES.DAT"));

  run.config.NewFilesMode = ChoiceMode::kYes;
  run.bbs.FilesRaDir = tmp.path() + "nowhere/";
  EXPECT_EQ(FatalText([&] { BuildNewFilesList(run.NewFiles()); }), "Error resetting Files.Ra");
}

}  // namespace
}  // namespace jolto::testing
