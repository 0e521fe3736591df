// joltocfg as the sysop runs it: on a pseudo-terminal beside a sample BBS made by jolto-mkbbs,
// its screens read through a terminal emulator while keys are typed; then the bytes it left in
// Config.Jol and Users.Jol, compared with images built byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/record_bytes.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

namespace fs = std::filesystem;

using testing::PtyCell;
using testing::PtyOptions;
using testing::PtyScreen;
using testing::PutLong;
using testing::PutText;
using testing::PutWord;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;

using Bytes = std::vector<uint8_t>;

const std::string kBin = JOLTO_BIN_DIR;
const char kMenuTitle[] = "[ Jolto Config Menu ]";

void Toggle(Bytes& b, size_t at) {
  b.at(at) = b.at(at) != 0 ? 0 : 1;
}
void FlipBits(Bytes& b, size_t at, uint8_t bits) {
  b.at(at) = static_cast<uint8_t>(b.at(at) ^ bits);
}

size_t AreaAt(int n) {
  return testing::ConfigAreaAt(n);
}
size_t SlotAt(int n) {
  return testing::ConfigSlotAt(n);
}

// The offsets at which two images differ, for the failure message.
std::string Differences(const Bytes& want, const Bytes& got) {
  if (want.size() != got.size()) {
    return "sizes " + std::to_string(want.size()) + " and " + std::to_string(got.size());
  }
  std::string at;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != got[i]) at += " " + std::to_string(i);
  }
  return at.empty() ? "none" : "offsets" + at;
}

// Config.Jol as the defaults make it on a host where the PATH holds DSZ.EXE, zip and arj and
// nothing lies under C:\UTIL.
// dsz empty: the protocol front end was not stored, so the DSZ slots keep their DOS path and
// stay off.
Bytes DefaultConfigImage(const std::string& dsz) {
  std::array<bool, 10> active{};
  for (size_t i = 0; i < 4; ++i) active[i] = !dsz.empty();
  std::array<bool, 10> packers{};
  packers[1] = packers[5] = true;  // ZIP, ARJ
  return testing::DefaultConfigImage(dsz.empty() ? "C:\\UTIL\\DSZ.COM" : dsz, "C:\\UTIL\\PCZ.EXE",
                                     "C:\\UTIL\\MPT.EXE", active, packers);
}

struct UserFixture {
  std::string name;
  uint32_t last_used;
  uint16_t max_msgs;
};

Bytes UserImage(const UserFixture& u) {
  Bytes r(82, 0);
  PutText(r, 0, 35, u.name);
  PutLong(r, 36, u.last_used);
  r[40] = r[41] = r[42] = 1;
  r[43] = 0x05;  // areas 1 and 3
  PutWord(r, 72, u.max_msgs);
  PutWord(r, 74, 150);
  r[77] = 'Z';
  r[78] = 'Z';
  r[81] = 1;
  return r;
}

Bytes UsersImage(const std::vector<UserFixture>& users) {
  Bytes all;
  for (const UserFixture& u : users) {
    Bytes r = UserImage(u);
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}

// What the test does to the editor, in order: keys through the emulator, typed text, waits on
// the screen, and actions of the test's own between them.
struct Step {
  enum Kind { kKey, kType, kWait, kDo } kind;
  VTermKey key = VTERM_KEY_NONE;
  int times = 1;
  std::string text;
  std::function<bool(const PtyScreen&)> until;
  std::function<void()> action;
};

Step Press(VTermKey key, int times = 1) {
  return Step{Step::kKey, key, times, {}, {}, {}};
}
Step Type(const std::string& text) {
  return Step{Step::kType, VTERM_KEY_NONE, 1, text, {}, {}};
}
Step WaitFor(const std::string& text) {
  return Step{
      Step::kWait, VTERM_KEY_NONE, 1, text, [text](const PtyScreen& s) { return s.Contains(text); },
      {}};
}
Step WaitUntil(const std::string& what, std::function<bool(const PtyScreen&)> until) {
  return Step{Step::kWait, VTERM_KEY_NONE, 1, what, std::move(until), {}};
}
Step Do(std::function<void()> action) {
  return Step{Step::kDo, VTERM_KEY_NONE, 1, {}, {}, std::move(action)};
}
// Menu item n, from the menu as it stands at the start (on item 1).
std::vector<Step> Menu(int item) {
  return {WaitFor(kMenuTitle), Press(VTERM_KEY_DOWN, item - 1), Press(VTERM_KEY_ENTER)};
}
// A Yes/No/Ask chooser whose interior's top-left is at the column and row given.
Step WaitChooser(int col, int row, const std::string& first = "Yes") {
  return WaitUntil(
      "a chooser at column " + std::to_string(col), [col, row, first](const PtyScreen& s) {
        return s.Span(row - 1, col - 1, 8) == "\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557" &&
               s.Span(row, col, static_cast<int>(first.size())) == first;
      });
}

bool Drive(PtyScreen& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kKey:
        for (int i = 0; i < step.times; ++i) s.PressKey(step.key);
        break;
      case Step::kType:
        s.Type(step.text);
        break;
      case Step::kWait:
        if (!s.WaitFor([&] { return step.until(s); })) {
          ADD_FAILURE() << "waited in vain for " << step.text << ":\n" << s.Text();
          return false;
        }
        break;
      case Step::kDo:
        step.action();
        break;
    }
  }
  return true;
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Back to the menu, then out of the editor.
const std::vector<Step> kLeave = {WaitFor(kMenuTitle), Press(VTERM_KEY_ESCAPE)};

// joltocfg in dir on a terminal of the size given.
std::unique_ptr<PtyScreen> StartEditor(const std::vector<std::string>& environment,
                                       const std::string& dir, int rows = 25, int columns = 80) {
  auto screen = std::make_unique<PtyScreen>(rows, columns);
  PtyOptions options;
  options.dir = dir;
  EXPECT_TRUE(screen->Start(kBin + "/joltocfg", {}, environment, options));
  return screen;
}

class JoltocfgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ProgramOutcome made =
        testing::RunProgram(kBin + "/jolto-mkbbs", {tmp_.File("c"), "--messages", "20"},
                            {"PATH=/usr/bin:/bin"}, tmp_.path(), tmp_.File("mkbbs.out"));
    ASSERT_EQ(made.exit_code, 0) << made.out;
    ra_ = tmp_.File("c/RA/");
    users_ = ra_ + "MSGBASE/Users.Jol";
    fs::create_directories(tmp_.File("bin"));
    fs::create_directories(tmp_.File("run"));
  }

  std::vector<std::string> Environment(const std::string& path = "") const {
    return {"RA=C:\\RA", "JOLTO_DRIVE_C=" + tmp_.File("c"),
            "PATH=" + (path.empty() ? tmp_.File("bin") : path), "TERM=xterm-256color",
            "LC_ALL=C.UTF-8"};
  }

  std::unique_ptr<PtyScreen> Start(const std::string& dir, int rows = 25, int columns = 80) {
    return StartEditor(Environment(), dir, rows, columns);
  }

  // Runs the editor in dir through the steps and out of the main menu; true when it ended with 0
  // after saying it writes the configuration.
  bool Run(const std::string& dir, const std::vector<Step>& steps) {
    auto screen = Start(dir);
    if (!Drive(*screen, Join({steps, kLeave}))) return false;
    int code = screen->WaitExit();
    EXPECT_EQ(code, 0) << screen->Text();
    EXPECT_TRUE(screen->Contains("   Writing Config Information to file")) << screen->Text();
    return code == 0;
  }

  // The name of area n in the sample BBS's Messages.Ra.
  std::string AreaName(int n) const {
    Bytes areas = ReadBytes(ra_ + "Messages.Ra");
    size_t at = 128 * static_cast<size_t>(n - 1);
    return std::string(areas.begin() + static_cast<long>(at) + 1,
                       areas.begin() + static_cast<long>(at) + 1 + areas[at]);
  }

  TempDir tmp_;
  std::string ra_;
  std::string users_;
};

void MakeProgram(const std::string& path) {
  WriteText(path, "#!/bin/sh\nexit 0\n");
  fs::permissions(path, fs::perms::owner_all);
}

TEST_F(JoltocfgTest, WithoutConfigJolQuittingAtOnceWritesTheDefaults) {
  MakeProgram(tmp_.File("bin/zip"));
  MakeProgram(tmp_.File("bin/arj"));
  // The protocol front end beside the editor runs the DSZ slots, stored when its path fits.
  std::string dsz = kBin + "/dsz";
  if (dsz.size() > 50) dsz.clear();
  const Bytes users = ReadBytes(users_);
  // Esc in the main menu leaves it as Quit does, and saves the same.
  struct Way {
    const char* what;
    std::vector<Step> keys;
  };
  const Way ways[] = {
      {"Esc", {WaitFor(kMenuTitle), Press(VTERM_KEY_ESCAPE)}},
      {"Quit", {WaitFor(kMenuTitle), Press(VTERM_KEY_END), Press(VTERM_KEY_ENTER)}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    std::string dir = tmp_.File(std::string("run-") + way.what);
    fs::create_directories(dir);
    auto screen = Start(dir);
    ASSERT_TRUE(Drive(*screen, way.keys));
    ASSERT_EQ(screen->WaitExit(), 0) << screen->Text();
    EXPECT_EQ(screen->Text().rfind("Please wait while configuration info is loaded\n"
                                   "Jolto Version 1.02 - Compiled on 11/02/91\n"
                                   "\n"
                                   "   Writing Config Information to file\n\n",
                                   0),
              0u)
        << screen->Text();
    Bytes want = DefaultConfigImage(dsz);
    Bytes got = ReadBytes(dir + "/Config.Jol");
    EXPECT_EQ(got, want) << Differences(want, got);
    EXPECT_EQ(ReadBytes(users_), users);
  }
}

// The main menu's items are on rows 6 to 17 from column 25; the one chosen stands out.
Step WaitMenuOn(int item) {
  return WaitUntil("the menu highlight on item " + std::to_string(item),
                   [item](const PtyScreen& s) {
                     if (!s.Contains(kMenuTitle)) return false;
                     PtyCell plain = s.Cell(5 + (item == 1 ? 2 : 1), 25);
                     for (int n = 1; n <= 12; ++n) {
                       if (s.Cell(5 + n, 25).SameLook(plain) == (n == item)) return false;
                     }
                     return true;
                   });
}

// Under a TERM that does not describe the terminal (tmux taken for an xterm), Home and End
// arrive as ESC [ 1 ~ and ESC [ 4 ~, which ncurses cannot decode. Taken for Esc, either would
// save Config.Jol and end the editor at the main menu; they are keys it does not know.
TEST_F(JoltocfgTest, AKeySequenceTheTerminalTypeDoesNotDescribeIsNoEsc) {
  std::vector<std::string> env = Environment();
  std::replace(env.begin(), env.end(), std::string("TERM=xterm-256color"),
               std::string("TERM=xterm"));
  auto screen = StartEditor(env, tmp_.File("run"));
  ASSERT_TRUE(Drive(
      *screen, {WaitFor(kMenuTitle), Do([&] { screen->Send("\x1b[1~\x1b[4~\x1b[200~\x1bOZ"); }),
                Press(VTERM_KEY_DOWN), WaitMenuOn(2), Press(VTERM_KEY_ESCAPE)}));
  EXPECT_EQ(screen->WaitExit(), 0) << screen->Text();
  EXPECT_TRUE(fs::exists(tmp_.File("run/Config.Jol")));
}

TEST_F(JoltocfgTest, EachScreenChangesOnlyItsOwnBytes) {
  // Stray bits beside the switches that the forms and lists set: they must stay.
  Bytes start = ReadBytes(ra_ + "Config.Jol");
  start[6106] = 0x80;
  start[AreaAt(3) + 5] |= 0x80;
  WriteBytes(ra_ + "Config.Jol", start);

  struct Case {
    const char* what;
    int item;                             // of the main menu
    std::vector<Step> steps;              // from the screen it opens back to the menu
    std::function<void(Bytes&)> changes;  // what they must do to Config.Jol
  };
  const std::string main_form = "[ Jolto Configuration ]";
  const std::string conference = "[ Conference Configuration ]";
  // Area 3 chosen, after a look at the end of the list: 200 areas however few the BBS has.
  const std::vector<Step> area3 = {
      WaitFor("[ Areas ]"),
      Press(VTERM_KEY_END),
      WaitUntil("area 200", [](const PtyScreen& s) { return s.Span(22, 27, 4) == "200 "; }),
      Press(VTERM_KEY_HOME),
      Press(VTERM_KEY_RIGHT, 2),
      Press(VTERM_KEY_ENTER),
      WaitFor(conference),
      WaitFor("3 " + AreaName(3))};
  // A fast list: area 3 turned over.
  auto fast = [](const std::string& title) {
    return std::vector<Step>{WaitFor("[ " + title + " ]"), Press(VTERM_KEY_RIGHT, 2), Type(" "),
                             Press(VTERM_KEY_ESCAPE)};
  };
  const Case cases[] = {
      {"main form: a packet id typed in lower case is stored in upper case",
       1,
       {WaitFor(main_form), Type("myid"), Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { PutText(b, 0, 8, "MYID"); }},
      {"main form: Redate Msgs sets bit 0 alone",
       1,
       {WaitFor(main_form), Press(VTERM_KEY_TAB, 7), Type("y"), Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[6106] = 0x81; }},
      {"main form: QWKE Packets, right after Redate Msgs, sets bit 1 alone",
       1,
       {WaitFor(main_form), WaitFor("QWKE Packets: N"), Press(VTERM_KEY_TAB, 8), Type("y"),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[6106] |= 0x02; }},
      {"main form: Link Replies, after QWKE Packets, sets bit 2 alone",
       1,
       {WaitFor(main_form), WaitFor("Link Replies: N"), Press(VTERM_KEY_TAB, 9), Type("y"),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[6106] |= 0x04; }},
      {"main form: HEADERS.DAT, after Link Replies, sets bit 3 alone",
       1,
       {WaitFor(main_form), WaitFor("HEADERS.DAT: N"), Press(VTERM_KEY_TAB, 10), Type("y"),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[6106] |= 0x08; }},
      {"main form: Ask chosen for UTF-8 Callers, after HEADERS.DAT, sets bits 4 and 5 alone",
       1,
       {WaitFor(main_form), WaitFor("UTF-8 Callers: No "), Press(VTERM_KEY_TAB, 11),
        WaitChooser(60, 13, "No"), Press(VTERM_KEY_HOME), Press(VTERM_KEY_DOWN, 2),
        Press(VTERM_KEY_ENTER), WaitChooser(12, 12), WaitFor("UTF-8 Callers: Ask"),
        Press(VTERM_KEY_ESCAPE), WaitChooser(37, 12), Press(VTERM_KEY_ESCAPE), WaitChooser(64, 12),
        Press(VTERM_KEY_ESCAPE),
        WaitUntil("the cursor past the choosers",
                  [](const PtyScreen& s) { return s.CursorRow() == 12; }),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[6106] |= 0x20; }},
      {"main form: No chosen for New Files, the next two choosers left as they were",
       1,
       {WaitFor(main_form), Press(VTERM_KEY_TAB, 11), WaitChooser(60, 13, "No"),
        Press(VTERM_KEY_ESCAPE), WaitChooser(12, 12), Press(VTERM_KEY_HOME), Press(VTERM_KEY_DOWN),
        Press(VTERM_KEY_ENTER), WaitChooser(37, 12), WaitFor("New Files: No "),
        Press(VTERM_KEY_ESCAPE), WaitChooser(64, 12), Press(VTERM_KEY_ESCAPE),
        // On to Minimum Crash Security, at row 12 of the screen.
        WaitUntil("the cursor past the choosers",
                  [](const PtyScreen& s) { return s.CursorRow() == 12; }),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { b[60] = 1; }},
      {"conference form: a short name", 2,
       Join({area3,
             {Type("SYSOP3"), Press(VTERM_KEY_ESCAPE), WaitFor("[ Areas ]"),
              Press(VTERM_KEY_ESCAPE)}}),
       [](Bytes& b) { PutText(b, AreaAt(3) + 7, 12, "SYSOP3"); }},
      {"conference form: network C marked through the chooser and the network list", 2,
       Join({area3,
             {Press(VTERM_KEY_TAB), WaitChooser(30, 13), Press(VTERM_KEY_ESCAPE),
              WaitFor("[ Net Status ]"), Press(VTERM_KEY_RIGHT, 2), Type(" "),
              Press(VTERM_KEY_ESCAPE), WaitFor(conference), Press(VTERM_KEY_ESCAPE),
              WaitFor("[ Areas ]"), Press(VTERM_KEY_ESCAPE)}}),
       [](Bytes& b) { FlipBits(b, AreaAt(3) + 1, 0x04); }},
      {"conference form: Allow Hi-Bit Chars turned over alone", 2,
       Join({area3,
             {Press(VTERM_KEY_TAB), WaitChooser(30, 13), Press(VTERM_KEY_ESCAPE),
              WaitFor("[ Net Status ]"), Press(VTERM_KEY_ESCAPE), WaitFor(conference),
              Press(VTERM_KEY_TAB), Type(" "), Press(VTERM_KEY_ESCAPE), WaitFor("[ Areas ]"),
              Press(VTERM_KEY_ESCAPE)}}),
       [](Bytes& b) { FlipBits(b, AreaAt(3) + 5, 0x01); }},
      {"protocol form: the name of slot 2, shown at once in the list",
       3,
       {WaitFor("[ Protocols ]"), Press(VTERM_KEY_DOWN), Press(VTERM_KEY_ENTER),
        WaitFor("[ Jolto Protocol Configuration ]"), WaitFor("Protocol 2"), Press(VTERM_KEY_TAB, 2),
        Type("My Ymodem"), Press(VTERM_KEY_ESCAPE), WaitFor("My Ymodem"), Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { PutText(b, SlotAt(2) + 1, 20, "My Ymodem"); }},
      {"screen names: the fourth field is bulletin 2, right of bulletin 1",
       4,
       {WaitFor("[ Screen File Names ]"), Press(VTERM_KEY_TAB, 4), Type("NEWBULL"),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { PutText(b, 104 + 9, 8, "NEWBULL"); }},
      {"active packers: DWC",
       5,
       {WaitFor("[ Active Packers ]"), Press(VTERM_KEY_DOWN, 4), Type(" "),
        Press(VTERM_KEY_ESCAPE)},
       [](Bytes& b) { Toggle(b, 198); }},
      {"fast Ansi list", 7, fast("Areas Allowing Ansi"),
       [](Bytes& b) { Toggle(b, AreaAt(3) + 6); }},
      {"fast Hi-bit list", 8, fast("Areas Allowing Hi-bit Characters"),
       [](Bytes& b) { FlipBits(b, AreaAt(3) + 5, 0x01); }},
      {"fast TagLine list", 9, fast("Areas Stripping Taglines"),
       [](Bytes& b) { Toggle(b, AreaAt(3) + 20); }},
      {"fast TearLine list", 10, fast("Areas Allowing TearLine Text"),
       [](Bytes& b) { FlipBits(b, AreaAt(3) + 5, 0x02); }},
      {"fast Tag To Origin list", 11, fast("Areas To Convert TagLines to Origin Lines"),
       [](Bytes& b) { FlipBits(b, AreaAt(3) + 5, 0x04); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes want = ReadBytes(ra_ + "Config.Jol");
    c.changes(want);
    ASSERT_TRUE(Run(ra_, Join({Menu(c.item), c.steps, {WaitMenuOn(c.item)}})));
    Bytes got = ReadBytes(ra_ + "Config.Jol");
    EXPECT_EQ(got, want) << Differences(want, got);
  }
}

// A second process with Users.Jol open, as a door on another line has it; on a word from the
// test it appends a record of its own.
class OtherLine {
 public:
  explicit OtherLine(const std::string& users) {
    if (::pipe2(to_, O_CLOEXEC) != 0 || ::pipe2(from_, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_[1]);
      ::close(from_[0]);
      int fd = ::open(users.c_str(), O_RDWR);
      char word = 0;
      while (fd >= 0 && ::read(to_[0], &word, 1) == 1) {
        Bytes record = UserImage({"Door Caller", 0, 300});
        bool ok = ::lseek(fd, 0, SEEK_END) >= 0 &&
                  ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        if (::write(from_[1], ok ? "y" : "n", 1) != 1) break;
      }
      ::_exit(fd >= 0 ? 0 : 1);
    }
    ::close(to_[0]);
    ::close(from_[1]);
  }
  ~OtherLine() {
    ::close(to_[1]);
    ::close(from_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool AddCaller() {
    char answer = 0;
    return ::write(to_[1], "a", 1) == 1 && ::read(from_[0], &answer, 1) == 1 && answer == 'y';
  }

 private:
  int to_[2]{};
  int from_[2]{};
  pid_t pid_ = -1;
};

const std::vector<UserFixture> kThreeUsers = {
    {"Ann Other", 0, 500},
    {"Bob Smith", 0x184E6DAF, 1000},  // 14 Feb 1992, 13:45:30
    {"Cy Young", 1, 2000},
};

TEST_F(JoltocfgTest, AnEditedUserRecordIsWrittenAloneWhileAnotherLineHasTheFileOpen) {
  Bytes users = UsersImage(kThreeUsers);
  users[82 + 80] = 0x81;  // Bob's flags: all his mail, and a stray bit 7
  WriteBytes(users_, users);
  OtherLine other(users_);
  Bytes want = users;
  PutWord(want, 82 + 72, 1234);  // Maximum Msgs
  want[82 + 44] = 0x01;          // area 9 added to areas 1 and 3
  want[82 + 80] = 0x83;          // Rcv Zero Msg Pkts: bit 1 alone
  want[82 + 81] = 3;             // Mail Type: Blue Wave
  ASSERT_TRUE(Run(
      ra_,
      Join(
          {Menu(6),
           {WaitFor("[ Jolto Users ]"), WaitFor("3   Cy Young"), Press(VTERM_KEY_RIGHT),
            Press(VTERM_KEY_ENTER), WaitFor("[ Jolto User Configuration ]"), WaitFor("Bob Smith"),
            WaitFor("Last Used Jolto on 02/14/92"), Press(VTERM_KEY_TAB, 3), Type("1234"),
            // On to Active Conferences, which opens the user's area list.
            Press(VTERM_KEY_TAB, 6), WaitFor("[ Areas ]"),
            WaitUntil("areas 1 and 3 marked",
                      [](const PtyScreen& s) {
                        return s.Span(8, 3, 4) == " * " + std::string("1") &&
                               s.Span(8, 51, 4) == " * 3";
                      }),
            Press(VTERM_KEY_DOWN, 2), Press(VTERM_KEY_RIGHT, 2), Type(" "), Press(VTERM_KEY_ESCAPE),
            // Then the network list, and on to Flag Mail As Read.
            WaitFor("[ Net Status ]"), Press(VTERM_KEY_ESCAPE),
            WaitFor("[ Jolto User Configuration ]"), Press(VTERM_KEY_TAB, 3), Type("y"),
            // The mail type, whose meanings the form shows beneath it.
            WaitFor("1=QWK 2=Text 3=Blue Wave"), Press(VTERM_KEY_UP), Type("3"),
            Press(VTERM_KEY_ESCAPE), WaitFor("[ Jolto Users ]"), Press(VTERM_KEY_ESCAPE)}})));
  Bytes got = ReadBytes(users_);
  EXPECT_EQ(got, want) << Differences(want, got);
}

TEST_F(JoltocfgTest, ARecordOnlyLookedAtKeepsWhatADoorWroteMeanwhile) {
  WriteBytes(users_, UsersImage(kThreeUsers));
  // Bob ends his call on another line while the sysop looks at his record: the door writes it.
  std::vector<UserFixture> after_call = kThreeUsers;
  after_call[1] = {"Bob Smith", 0x184E6DB0, 777};
  const Bytes want = UsersImage(after_call);
  ASSERT_TRUE(
      Run(ra_, Join({Menu(6),
                     {WaitFor("3   Cy Young"), Press(VTERM_KEY_RIGHT), Press(VTERM_KEY_ENTER),
                      WaitFor("[ Jolto User Configuration ]"), WaitFor("Bob Smith"),
                      Do([&] { WriteBytes(users_, want); }), Press(VTERM_KEY_ESCAPE),
                      WaitFor("[ Jolto Users ]"), Press(VTERM_KEY_ESCAPE)}})));
  Bytes got = ReadBytes(users_);
  EXPECT_EQ(got, want) << Differences(want, got);
}

TEST_F(JoltocfgTest, ANewUserGoesAfterARecordADoorAddedMeanwhile) {
  WriteBytes(users_, UsersImage(kThreeUsers));
  OtherLine other(users_);
  Bytes config = ReadBytes(ra_ + "Config.Jol");
  ASSERT_TRUE(Run(
      ra_,
      Join({Menu(6),
            {WaitFor("------- New -------"),
             Do([&] { ASSERT_TRUE(other.AddCaller()); }),  // record 4, after the list was read
             Press(VTERM_KEY_END), Press(VTERM_KEY_ENTER), WaitFor("[ Jolto User Configuration ]"),
             WaitFor("Has Not Used Jolto Yet"), Type("new SYSOP  user"), Press(VTERM_KEY_ESCAPE),
             // The list is read again: the door's caller is there, and the new user after.
             WaitFor("4   Door Caller"), WaitFor("5   New Sysop  User"),
             Press(VTERM_KEY_ESCAPE)}})));
  Bytes want = UsersImage(kThreeUsers);
  Bytes door = UserImage({"Door Caller", 0, 300});
  want.insert(want.end(), door.begin(), door.end());
  // The editor's new user: the configuration's modes and limits, blank letters, mail type 1.
  Bytes added(82, 0);
  PutText(added, 0, 35, "New Sysop  User");
  added[40] = config[60] != 1;
  added[41] = config[61] != 1;
  added[42] = config[62] != 1;
  PutWord(added, 72, static_cast<uint16_t>(config[56] | config[57] << 8));
  PutWord(added, 74, static_cast<uint16_t>(config[58] | config[59] << 8));
  added[77] = ' ';
  added[78] = ' ';
  added[81] = 1;
  want.insert(want.end(), added.begin(), added.end());
  Bytes got = ReadBytes(users_);
  EXPECT_EQ(got, want) << Differences(want, got);
}

// The process sleeps between two tries of something refused, as a retry does.
bool Sleeping(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  // Where the kernel does not say, the test cannot tell, and goes on.
  if (!file) return true;
  std::string number;
  file >> number;
#ifdef SYS_nanosleep
  if (number == std::to_string(SYS_nanosleep)) return true;
#endif
  return number == std::to_string(SYS_clock_nanosleep);
}

TEST_F(JoltocfgTest, ANewUserWaitsForADoorThatIsAddingACaller) {
  WriteBytes(users_, UsersImage(kThreeUsers));
  // The byte a door locks while it adds a caller, held as a door on another line holds it.
  const int door = ::open(users_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(door, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x7FFFFFFF;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(door, F_OFD_SETLK, &lock), 0);
  auto screen = Start(ra_);
  ASSERT_TRUE(Drive(*screen, Join({Menu(6),
                                   {WaitFor("------- New -------"), Press(VTERM_KEY_END),
                                    Press(VTERM_KEY_ENTER), WaitFor("[ Jolto User Configuration ]"),
                                    Type("sue waiting"), Press(VTERM_KEY_ESCAPE)}})));
  // Once the editor has found the lock held (or has given up), the door is done with it.
  EXPECT_TRUE(screen->WaitFor([&] {
    return Sleeping(screen->pid()) || screen->Contains("Error locking Users.Jol");
  })) << screen->Text();
  ::close(door);
  ASSERT_TRUE(Drive(*screen, Join({{WaitFor("4   Sue Waiting"), Press(VTERM_KEY_ESCAPE)}, kLeave})))
      << screen->Text();
  EXPECT_EQ(screen->WaitExit(), 0) << screen->Text();
  Bytes got = ReadBytes(users_);
  ASSERT_EQ(got.size(), 4 * 82u);
  EXPECT_EQ(std::string(got.begin() + 3 * 82 + 1, got.begin() + 3 * 82 + 1 + got[3 * 82]),
            "Sue Waiting");
}

TEST_F(JoltocfgTest, AUsersJolCutShortIsListedWholeAndItsTailLeftAsItIs) {
  Bytes users = UsersImage(kThreeUsers);
  users.resize(users.size() + 40, 'x');  // a fourth record cut short by a full disk
  WriteBytes(users_, users);
  Bytes want = users;
  PutWord(want, 82 + 72, 1234);
  ASSERT_TRUE(Run(ra_, Join({{WaitFor("Users.Jol ends in 40 bytes of a record cut short"),
                              WaitFor("left as they are"), Press(VTERM_KEY_ENTER)},
                             Menu(6),
                             {WaitFor("3   Cy Young"),
                              WaitUntil("the new item next",
                                        [](const PtyScreen& s) {
                                          return s.Span(9, 3, 19) == "------- New -------";
                                        }),
                              Press(VTERM_KEY_RIGHT), Press(VTERM_KEY_ENTER), WaitFor("Bob Smith"),
                              Press(VTERM_KEY_TAB, 3), Type("1234"), Press(VTERM_KEY_ESCAPE),
                              WaitFor("[ Jolto Users ]"), Press(VTERM_KEY_ESCAPE)}})));
  Bytes got = ReadBytes(users_);
  EXPECT_EQ(got, want) << Differences(want, got);
}

TEST_F(JoltocfgTest, AConfigJolOutOfRangeIsSaidAndWrittenOnlyWhenTheSysopSaysSo) {
  Bytes bad = ReadBytes(ra_ + "Config.Jol");
  bad[52] = 37;                                      // Direct Scrn Writes
  PutWord(bad, 56, 0);                               // Maximum Msgs
  for (int n = 1; n <= 30; ++n) bad[AreaAt(n)] = 9;  // Available
  for (bool write : {false, true}) {
    SCOPED_TRACE(write ? "written" : "left");
    WriteBytes(ra_ + "Config.Jol", bad);
    auto screen = Start(ra_);
    ASSERT_TRUE(Drive(
        *screen,
        {WaitFor("Config.Jol holds 32 values out of range:"),
         WaitFor("Direct Scrn Writes: 37, not 0 (N) or 1 (Y)"),
         WaitFor("Maximum Msgs: 0, not 1 to 2000"),
         WaitFor("Area 6 Available: 9, not 0 (Yes), 1 (No) or 2 (Ask)"), WaitFor("and 24 more"),
         Press(VTERM_KEY_ENTER), WaitFor(kMenuTitle), Press(VTERM_KEY_ESCAPE),
         // Direct Scrn Writes reads as Y, and is written so: 31 are out of range still.
         WaitFor("31 are still"), WaitFor("Area 7 Available: 9"), WaitFor("and 23 more"),
         WaitFor("Write Config.Jol as it stands"), Type("x"), Type(write ? "y" : "n")}));
    EXPECT_EQ(screen->WaitExit(), 0) << screen->Text();
    Bytes got = ReadBytes(ra_ + "Config.Jol");
    if (write) {
      EXPECT_TRUE(screen->Contains("   Writing Config Information to file")) << screen->Text();
      Bytes want = bad;
      want[52] = 1;
      EXPECT_EQ(got, want) << Differences(want, got);
    } else {
      EXPECT_TRUE(screen->Contains("   Config.Jol left as it was")) << screen->Text();
      EXPECT_EQ(got, bad) << Differences(bad, got);
    }
  }
}

TEST_F(JoltocfgTest, MoreThan500UsersAreListedAndScrolled) {
  std::vector<UserFixture> many;
  for (int k = 1; k <= 520; ++k) many.push_back({"User " + std::to_string(k), 0, 100});
  WriteBytes(users_, UsersImage(many));
  // Three cells to a row in columns 3 to 74, rows 8 to 22; the scroll bar in column 75.
  ASSERT_TRUE(Run(ra_, Join({Menu(6),
                             {WaitUntil("the first users",
                                        [](const PtyScreen& s) {
                                          return s.Span(8, 3, 12) == "1   User 1  " &&
                                                 s.Cell(8, 75).ch == U'\u2593';
                                        }),
                              Press(VTERM_KEY_END),
                              WaitUntil("the last users",
                                        [](const PtyScreen& s) {
                                          return s.Span(22, 3, 24) == "520 User 520            " &&
                                                 s.Span(22, 27, 19) == "------- New -------" &&
                                                 s.Span(8, 3, 4) == "478 " &&
                                                 s.Cell(22, 75).ch == U'\u2593' &&
                                                 s.Cell(8, 75).ch == U'\u2591';
                                        }),
                              Press(VTERM_KEY_LEFT), Press(VTERM_KEY_ENTER), WaitFor("User Name:"),
                              WaitFor("User 520"), Press(VTERM_KEY_ESCAPE),
                              WaitFor("[ Jolto Users ]"), Press(VTERM_KEY_ESCAPE)}})));
  // Record 520 went back where it came from, unchanged.
  EXPECT_EQ(ReadBytes(users_), UsersImage(many));
}

TEST_F(JoltocfgTest, AFatalErrorOnTheFullScreenIsToldOnThePlainTerminal) {
  WriteBytes(users_, UsersImage(kThreeUsers));
  const Bytes config = ReadBytes(ra_ + "Config.Jol");
  auto screen = Start(ra_);
  ASSERT_TRUE(Drive(*screen, Join({Menu(6),
                                   {WaitFor("3   Cy Young"),
                                    // Another program cuts the file down to one record.
                                    Do([&] { fs::resize_file(users_, 82); }),
                                    Press(VTERM_KEY_RIGHT, 2), Press(VTERM_KEY_ENTER)}})));
  EXPECT_EQ(screen->WaitExit(), 255);
  EXPECT_TRUE(screen->Contains("100: Error reading Users.Jol")) << screen->Text();
  EXPECT_FALSE(screen->Contains("Jolto Users")) << screen->Text();
  EXPECT_EQ(ReadBytes(ra_ + "Config.Jol"), config);
}

TEST_F(JoltocfgTest, WithoutATerminalOfTheSizeNothingIsWritten) {
  fs::remove(users_);
  const std::string run = tmp_.File("run");
  // Too small: the message over the terminal's rows, exit code 1.
  auto small = Start(run, 20, 70);
  EXPECT_EQ(small->WaitExit(), 1);
  std::string shown;
  for (int row = 1; row <= 3; ++row) shown += small->Row(row);
  EXPECT_NE(shown.find("joltocfg: needs a terminal of at least 80 columns and 25 lines; this one "
                       "has 70 columns and 20 lines"),
            std::string::npos)
      << small->Text();
  // Not a terminal at all.
  testing::ProgramOutcome piped =
      testing::RunProgram(kBin + "/joltocfg", {}, Environment(), run, tmp_.File("joltocfg.out"));
  EXPECT_EQ(piped.exit_code, 1);
  EXPECT_EQ(piped.out, "joltocfg: needs a terminal: standard input is not one\n");
  EXPECT_FALSE(fs::exists(users_));
  EXPECT_FALSE(fs::exists(run + "/Config.Jol"));
}

TEST_F(JoltocfgTest, WithoutRaTheEditorStopsBeforeTouchingConfigJol) {
  std::vector<std::string> env = Environment();
  std::erase_if(env, [](const std::string& e) { return e.rfind("RA=", 0) == 0; });
  auto screen = StartEditor(env, tmp_.File("run"));
  EXPECT_EQ(screen->WaitExit(), 255);
  EXPECT_TRUE(screen->Contains("Missing RA Environment path")) << screen->Text();
  EXPECT_FALSE(fs::exists(tmp_.File("run/Config.Jol")));
}

TEST_F(JoltocfgTest, ADoorSetUpFromNothingRuns) {
  // No Config.Jol at all: the sysop sets the packet id in the editor, then a caller's packet is
  // built with what it wrote.
  fs::remove(ra_ + "Config.Jol");
  auto screen = StartEditor(Environment("/usr/bin:/bin"), ra_);
  ASSERT_TRUE(Drive(
      *screen, Join({Menu(1),
                     {WaitFor("[ Jolto Configuration ]"), Type("fresh"), Press(VTERM_KEY_ESCAPE)},
                     kLeave})));
  ASSERT_EQ(screen->WaitExit(), 0);
  testing::ProgramOutcome door =
      testing::RunProgram(kBin + "/jolto", {"L", "John", "Smith"}, Environment("/usr/bin:/bin"),
                          tmp_.File("run"), tmp_.File("jolto.out"));
  EXPECT_EQ(door.exit_code, 0) << door.out;
  EXPECT_TRUE(fs::exists(tmp_.File("run/FRESH.QWK"))) << door.out;
}

}  // namespace
}  // namespace jolto
