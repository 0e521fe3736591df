// jolto from the BBS as a real process on a sample BBS, with a caller on a pseudo-terminal (read
// through a terminal emulator), on a pipe pair and on a telnet socket, and with the sysop's local
// console on a terminal of its own: the opening screen, the main menu and its commands, the
// log-off question and the countdown, lost carrier at each kind of wait, the signals, and what
// the BBS finds in its files afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/telnet_peer.h"
#include "common/testing/temp_dir.h"
#include "common/user_file.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDoor = std::string(JOLTO_BIN_DIR) + "/jolto";
constexpr const char* kMenuPrompt = "Your choice:";

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The text's plain characters only: a caller's terminal in UTF-8 shows code page 437's box
// characters as something else than the sysop's, which converts them.
std::string Ascii(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The minutes the first status page shows on row 25.
int MinutesShown(const std::string& row) {
  const size_t at = row.find("Time: ");
  return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 6);
}

// Until the caller has been sent text n times in all.
bool UntilSentTimes(PtyScreen& caller, const std::string& text, size_t n) {
  return caller.WaitFor([&] { return Count(caller.received(), text) >= n; });
}

// Reads from fd until the bytes hold text or the deadline passes; the bytes so far.
bool ReadUntil(int fd, std::string* got, const std::string& text, int timeout_ms = kPtyWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return got->find(text) != std::string::npos;
    got->append(buf, static_cast<size_t>(n));
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

class DoorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeBbs({"--remote"}); }

  void MakeBbs(const std::vector<std::string>& options) {
    fs::remove_all(root_.File("c"));
    start_ = root_.File("start/");
    fs::create_directories(start_);
    bbs_env_ = MakeSampleBbs(root_, "200", options);
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    ra_ = root_.File("c/RA/");
    msgbase_ = ra_ + "MSGBASE/";
    // Set back, so that a write at shutdown shows in the time stamp.
    struct utimbuf old {};
    old.actime = old.modtime = 1000000;
    ASSERT_EQ(::utime((msgbase_ + "LastRead.Bbs").c_str(), &old), 0);
    exit_info_ = ReadBytes(ra_ + "ExitInfo.Bbs");
    last_read_ = ReadBytes(msgbase_ + "LastRead.Bbs");
  }

  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = bbs_env_;
    env.push_back("PATH=/usr/bin:/bin");
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("JOLTO_SCREEN=" + root_.File("screen.txt"));
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The door for a caller on COM1, a pseudo-terminal; the door has no terminal of its own.
  bool StartRemote(PtyScreen& caller, const std::vector<std::string>& extra = {}) {
    if (!caller.OpenPty()) return false;
    std::vector<std::string> env = Environment(extra);
    env.push_back("JOLTO_COM1=" + caller.SlavePath());
    PtyOptions options;
    options.dir = start_;
    options.stdio_on_pty = false;
    options.out_path = root_.File("door.out");
    options.controlling_terminal = false;
    return caller.Start(kDoor, {}, env, options);
  }

  // The demo caller's transfer protocol letter in Users.Jol, his the first record.
  void ChooseProtocol(char letter) {
    std::vector<uint8_t> bytes = ReadBytes(msgbase_ + "Users.Jol");
    ASSERT_GE(bytes.size(), UserRecord::kSize);
    UserRecord user;
    user.Decode(bytes.data());
    user.ProtocolChar = letter;
    user.Encode(bytes.data());
    WriteBytes(msgbase_ + "Users.Jol", bytes);
  }

  bool LastReadWritten() {
    struct stat st {};
    return ::stat((msgbase_ + "LastRead.Bbs").c_str(), &st) == 0 && st.st_mtime != 1000000;
  }
  bool WorkDirsGone() { return fs::is_empty(ra_ + "TEMP"); }
  std::vector<uint8_t> ExitInfo() { return ReadBytes(ra_ + "ExitInfo.Bbs"); }

  // A normal shutdown after a lost caller: exit 0, the pointers and the BBS's record written
  // back, nothing left of the work directory.
  void ExpectNormalEnd(int exit_code) {
    EXPECT_EQ(exit_code, 0) << ReadText(root_.File("screen.txt"));
    EXPECT_TRUE(LastReadWritten());
    EXPECT_EQ(ExitInfo().size(), exit_info_.size());
    EXPECT_TRUE(WorkDirsGone());
  }

  TempDir root_;
  std::string start_, ra_, msgbase_;
  std::vector<std::string> bbs_env_;
  std::vector<uint8_t> exit_info_;
  std::vector<uint8_t> last_read_;
};

TEST_F(DoorSessionTest, ARemoteCallerUsesTheMenuAndQuitsBackToTheBbs) {
  // MPt's letter: no active slot has it, so slot 10 is looked at, and it has no program here.
  ChooseProtocol('P');
  PtyScreen caller;
  ASSERT_TRUE(StartRemote(caller));
  ASSERT_TRUE(caller.WaitForText(kMenuPrompt)) << caller.Text();
  EXPECT_NE(caller.received().find("Q W K   O F F L I N E"), std::string::npos)
      << "the opening screen came first";

  caller.TypeChar('I');
  ASSERT_TRUE(caller.WaitForText("Press Enter to Continue")) << caller.Text();
  EXPECT_TRUE(caller.WaitForText("as Bulletin 42 (the answers)."));
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitForText(kMenuPrompt));

  // Both transfers are refused, naming the slot, and nothing is built or unpacked.
  caller.TypeChar('d');
  ASSERT_TRUE(caller.WaitForText("Goodbye after transfer (Yes/No/Enter=No): ")) << caller.Text();
  caller.Send("\r");
  const std::string refused = "10:You must choose a valid Transfer Protocol first\r\n";
  ASSERT_TRUE(UntilSentTimes(caller, refused, 1));
  caller.TypeChar('U');
  ASSERT_TRUE(UntilSentTimes(caller, refused, 2));
  EXPECT_EQ(caller.received().find("Packing "), std::string::npos);
  EXPECT_EQ(caller.received().find("UnPacking "), std::string::npos);

  caller.TypeChar('G');
  ASSERT_TRUE(caller.WaitForText("Do you really want to log off (Yes/No/Enter=Yes): "));
  const size_t menus = Count(caller.received(), kMenuPrompt);
  caller.TypeChar('n');
  ASSERT_TRUE(caller.WaitForText("log off (Yes/No/Enter=Yes): No"));
  ASSERT_TRUE(UntilSentTimes(caller, kMenuPrompt, menus + 1));
  caller.TypeChar('Q');
  EXPECT_TRUE(caller.WaitForText("Thank You For Using Jolto")) << caller.Text();
  EXPECT_TRUE(caller.WaitForText("Jolto Version 1.02a -  Compiled on 11/10/91"));
  EXPECT_EQ(caller.WaitExit(), 0);
  // The download failed, so the pointers stay as the BBS had them.
  EXPECT_FALSE(LastReadWritten());
  EXPECT_EQ(ExitInfo(), exit_info_);
  EXPECT_TRUE(WorkDirsGone());
  EXPECT_EQ(ReadText(root_.File("door.out")), "") << "nothing on the door's own output";
}

// The sample system asks the terminal at start-up. A terminal of today (UTF-8) draws the
// opening screen's blocks and shades as the characters they are; one of code page 437 gets its
// bytes as they were. Neither is left with the question on its screen.
TEST_F(DoorSessionTest, TheOpeningScreenReachesAUtf8TerminalAsItsCharacters) {
  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "code page 437");
    MakeBbs({"--remote"});
    // Without a menu screen the opening screen stays where the caller can see it.
    fs::remove(root_.File("c/RA/TXT/JOL-MENU.ANS"));
    fs::remove(root_.File("c/RA/TXT/JOL-MENU.ASC"));
    PtyScreen caller;
    caller.SetUtf8(utf8);
    ASSERT_TRUE(StartRemote(caller));
    ASSERT_TRUE(caller.WaitForText("Jol-Menu screen file not found!")) << caller.Text();
    const std::string& got = caller.received();
    EXPECT_EQ(got.find("\x1b[6n"), got.find("\x1b[2J") + 4) << "asked on the cleared screen";
    if (utf8) {
      // The logo's blocks, and the shades after each of its rows.
      EXPECT_TRUE(caller.Contains("\u2588\u2588\u2588\u2588\u2588   \u2588\u2588\u2588"))
          << caller.Text();
      EXPECT_TRUE(caller.Contains("\u2591\u2592\u2593")) << caller.Text();
      EXPECT_FALSE(caller.Contains("\u00e9")) << "the question was erased";
    } else {
      EXPECT_NE(got.find("\xdb\xdb\xdb\xdb\xdb"), std::string::npos);
      EXPECT_EQ(got.find("\xe2\x96\x88"), std::string::npos);
      EXPECT_FALSE(caller.Contains("\u00c3")) << "the question was erased";
    }
    caller.TypeChar('Q');
    EXPECT_EQ(caller.WaitExit(), 0);
  }
}

TEST_F(DoorSessionTest, LosingTheCallerAtTheMenuDuringAPromptOrDuringOutputEndsNormally) {
  {
    PtyScreen caller;
    ASSERT_TRUE(StartRemote(caller));
    ASSERT_TRUE(caller.WaitForText(kMenuPrompt));
    caller.HangUp();
    ExpectNormalEnd(caller.WaitExit());
  }
  MakeBbs({"--remote"});
  {
    PtyScreen caller;
    ASSERT_TRUE(StartRemote(caller));
    ASSERT_TRUE(caller.WaitForText(kMenuPrompt));
    caller.TypeChar('G');
    ASSERT_TRUE(caller.WaitForText("(Yes/No/Enter=Yes): "));
    caller.HangUp();
    ExpectNormalEnd(caller.WaitExit());
  }
  MakeBbs({"--remote"});
  {
    // A menu far larger than every buffer on the way, and a caller who stops reading.
    std::string big;
    while (big.size() < 400000) big += "\x1b[1;33mA line of a very long menu screen\x1b[0m\r\n";
    WriteText(root_.File("c/RA/TXT/JOL-MENU.ANS"), big);
    PtyScreen caller;
    ASSERT_TRUE(StartRemote(caller));
    ASSERT_TRUE(caller.WaitForText("A line of a very long menu screen"));
    caller.HangUp();
    ExpectNormalEnd(caller.WaitExit());
  }
}

TEST_F(DoorSessionTest, AHangUpOrStopSignalIsALostCallerAndTheScreenCanBeDumped) {
  for (int sig : {SIGTERM, SIGHUP}) {
    MakeBbs({"--remote"});
    PtyScreen caller;
    ASSERT_TRUE(StartRemote(caller));
    ASSERT_TRUE(caller.WaitForText(kMenuPrompt));
    fs::remove(root_.File("screen.txt"));
    ASSERT_EQ(::kill(caller.pid(), SIGUSR1), 0);
    ASSERT_TRUE(caller.WaitFor([&] { return fs::exists(root_.File("screen.txt")); }));
    const std::string dump = ReadText(root_.File("screen.txt"));
    EXPECT_NE(dump.find(" Your choice:\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("John Smith from Seattle, WA at 19200 Baud\n"), std::string::npos) << dump;
    ASSERT_EQ(::kill(caller.pid(), sig), 0);
    ExpectNormalEnd(caller.WaitExit());
  }
}

TEST_F(DoorSessionTest, ABbsIdThatIsNoFileNameEndsTheRunBeforeAnythingIsWritten) {
  // BbsId is the first field of Config.Jol: a length and eight characters.
  std::vector<uint8_t> config = ReadBytes(ra_ + "Config.Jol");
  const std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
  for (const std::string id : {"../EVIL", "A/B", "A\\B", "-RTEST", "MY BBS", ""}) {
    config[0] = static_cast<uint8_t>(id.size());
    std::copy(id.begin(), id.end(), config.begin() + 1);
    WriteBytes(ra_ + "Config.Jol", config);
    PtyScreen caller;
    ASSERT_TRUE(StartRemote(caller));
    EXPECT_EQ(caller.WaitExit(), 255) << id;
    EXPECT_NE(ReadText(root_.File("screen.txt"))
                  .find("The BbsId \"" + id + "\" of Config.Jol cannot name a packet file"),
              std::string::npos)
        << ReadText(root_.File("screen.txt"));
    EXPECT_EQ(caller.received(), "") << "the caller is told nothing";
    EXPECT_FALSE(LastReadWritten());
    EXPECT_EQ(ExitInfo(), exit_info_);
    EXPECT_EQ(ReadBytes(msgbase_ + "Users.Jol"), users);
    EXPECT_TRUE(WorkDirsGone());
  }
}

TEST_F(DoorSessionTest, ALineThatCannotOpenIsACallerWithoutCarrier) {
  PtyScreen unused;
  ASSERT_TRUE(unused.OpenPty());
  PtyOptions options;
  options.dir = start_;
  options.stdio_on_pty = false;
  options.controlling_terminal = false;
  ASSERT_TRUE(
      unused.Start(kDoor, {}, Environment({"JOLTO_COM1=" + root_.File("no-such-tty")}), options));
  ExpectNormalEnd(unused.WaitExit());
}

TEST_F(DoorSessionTest, ACallerOnTheDoorsStandardInputAndOutput) {
  int to_door[2];
  int from_door[2];
  ASSERT_EQ(::pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_door, O_CLOEXEC), 0);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = StartProgramOn(kDoor, {}, Environment({"JOLTO_COM1=stdio"}), start_,
                             {to_door[0], from_door[1], null});
  ::close(to_door[0]);
  ::close(from_door[1]);
  ::close(null);
  std::string got;
  ASSERT_TRUE(ReadUntil(from_door[0], &got, kMenuPrompt)) << got;
  WriteAll(to_door[1], "Q");
  // The door waits for its farewell to be read before it gives the line back.
  ReadUntil(from_door[0], &got, "until the door closes its end");
  EXPECT_NE(got.find("Thank You For Using Jolto"), std::string::npos) << got;
  EXPECT_EQ(WaitProgram(pid), 0);
  ::close(to_door[1]);
  ::close(from_door[0]);
}

TEST_F(DoorSessionTest, ATelnetCallerNegotiatesAndHisCommandsNeverReachTheMenu) {
  // A byte 255 in the menu goes out doubled.
  std::string menu = ReadText(root_.File("c/RA/TXT/JOL-MENU.ANS"));
  WriteText(root_.File("c/RA/TXT/JOL-MENU.ANS"), menu + "\xFF end\r\n");
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = StartProgramOn(kDoor, {}, Environment({"JOLTO_COM1=stdio,telnet"}), start_,
                             {pair[1], pair[1], null});
  ::close(pair[1]);
  ::close(null);
  TelnetPeer peer(pair[0]);
  ASSERT_TRUE(peer.Until("\xFF end")) << peer.data();
  ASSERT_TRUE(peer.Until(kMenuPrompt));
  // WILL and DO binary, WILL echo, WILL suppress-go-ahead.
  for (const char* offer : {"\xFB\x00", "\xFD\x00", "\xFB\x01", "\xFB\x03"}) {
    EXPECT_NE(peer.commands().find(std::string(offer, 2)), std::string::npos);
  }
  // A command and a subnegotiation around the key, and Enter as CR NUL: the help request,
  // then its pause ended.
  WriteAll(pair[0], std::string("\xFF\xF1I\xFF\xFA\x18\x00xterm\xFF\xF0", 14));
  ASSERT_TRUE(peer.Until("Press Enter to Continue")) << peer.data();
  const size_t asked = peer.data().size();
  WriteAll(pair[0], std::string("\r\0", 2));
  ASSERT_TRUE(peer.Until(kMenuPrompt, asked)) << peer.data().substr(asked);
  WriteAll(pair[0], "Q");
  // The door waits for its farewell to be read before it gives the line back.
  peer.Until("until the door closes its end");
  EXPECT_NE(peer.data().find("Thank You For Using Jolto"), std::string::npos);
  EXPECT_EQ(WaitProgram(pid), 0);
  ::close(pair[0]);
}

// A telnet client sends DEL for Backspace: at a number prompt it takes the digit back, on the
// caller's screen and in the number stored.
TEST_F(DoorSessionTest, ATelnetCallersDelEditsANumber) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = StartProgramOn(kDoor, {}, Environment({"JOLTO_COM1=stdio,telnet"}), start_,
                             {pair[1], pair[1], null});
  ::close(pair[1]);
  ::close(null);
  TelnetPeer peer(pair[0]);
  ASSERT_TRUE(peer.Until(kMenuPrompt)) << peer.data();
  WriteAll(pair[0], "C");
  ASSERT_TRUE(peer.Until("Option: "));
  size_t from = peer.data().size();
  WriteAll(pair[0], "L");
  ASSERT_TRUE(peer.Until("Maximum msgs per packet (Enter) = 2000 ? ", from));
  from = peer.data().size();
  WriteAll(pair[0], std::string("12\x7f"
                                "5\r\0",
                                6));
  ASSERT_TRUE(peer.Until("Maximum Msgs 15\r\n", from)) << peer.data().substr(from);
  // The caller's terminal, in UTF-8, shows what he sees.
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, peer.data().data(), peer.data().size());
  bool shown = false;
  for (int row = 0; row < 25; ++row) {
    char text[81] = {};
    vterm_screen_get_text(screen, text, 80, VTermRect{row, row + 1, 0, 80});
    if (std::string(text).find("Maximum msgs per packet (Enter) = 2000 ? 15") == 0) shown = true;
  }
  vterm_free(vt);
  EXPECT_TRUE(shown) << peer.data().substr(from);
  WriteAll(pair[0], "Q");
  ASSERT_TRUE(peer.Until(kMenuPrompt, from));
  WriteAll(pair[0], "Q");
  peer.Until("until the door closes its end");
  EXPECT_EQ(WaitProgram(pid), 0);
  ::close(pair[0]);
  UserRecord user;
  // His record is the first.
  const std::vector<uint8_t> bytes = ReadBytes(msgbase_ + "Users.Jol");
  ASSERT_GE(bytes.size(), UserRecord::kSize);
  user.Decode(bytes.data());
  EXPECT_EQ(user.MaxMsgs, 15);
}

TEST_F(DoorSessionTest, TheSysopWatchesTheSessionFromAnotherTerminal) {
  PtyScreen caller;
  ASSERT_TRUE(StartRemote(caller));
  ASSERT_TRUE(caller.WaitForText(kMenuPrompt)) << caller.Text();
  const std::string work = ra_ + "TEMP/1976.JOL/";
  ASSERT_TRUE(fs::is_socket(work + "console.sock"));
  PtyScreen sysop;
  PtyOptions options;
  options.dir = start_;
  ASSERT_TRUE(
      sysop.Start(std::string(JOLTO_BIN_DIR) + "/jolto-watch", {work}, Environment(), options));
  ASSERT_TRUE(sysop.WaitForText(kMenuPrompt)) << sysop.Text();
  ASSERT_TRUE(sysop.WaitFor([&] {
    return Trimmed(sysop.Row(24)) == "John Smith from Seattle, WA at 19200 Baud";
  })) << sysop.Text();
  // The sysop's key reaches the door as a local one.
  sysop.PressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  ASSERT_TRUE(sysop.WaitFor([&] { return sysop.Row(24).starts_with("Voice# "); })) << sysop.Text();
  caller.TypeChar('Q');
  ExpectNormalEnd(caller.WaitExit());
  EXPECT_EQ(sysop.WaitExit(), 0) << "the door ended the watch";
  EXPECT_FALSE(fs::exists(work));
}

// The door on a terminal of its own: the sysop's console, with the caller at it (COM0) or on
// a second pseudo-terminal.
class LocalConsoleTest : public DoorSessionTest {
 protected:
  bool StartConsole(PtyScreen& sysop, const std::vector<std::string>& extra) {
    PtyOptions options;
    options.dir = start_;
    options.stdio_on_pty = false;
    options.out_path = root_.File("door.out");
    return sysop.Start(kDoor, {}, Environment(extra), options);
  }
};

TEST_F(LocalConsoleTest, TheScreenHasTheOutputAboveTheStatusLineAndTheSysopsKeysAct) {
  MakeBbs({});
  WriteText(root_.File("shell.sh"), "#!/bin/sh\necho ran > " + root_.File("shell.ran") + "\n");
  ::chmod(root_.File("shell.sh").c_str(), 0755);
  PtyScreen sysop;
  ASSERT_TRUE(StartConsole(sysop, {"COMSPEC=" + root_.File("shell.sh")}));
  ASSERT_TRUE(sysop.WaitForText(kMenuPrompt)) << sysop.Text();
  // Drawn from the top down: once the menu is there, the status line follows.
  ASSERT_TRUE(sysop.WaitFor([&] { return sysop.Row(25).find("(F9)= Help") != std::string::npos; }))
      << sysop.Text();
  EXPECT_EQ(Trimmed(sysop.Row(24)), "John Smith from Seattle, WA at 0 Baud");
  const int minutes = MinutesShown(sysop.Row(25));
  EXPECT_TRUE(minutes == 59 || minutes == 60) << sysop.Row(25);
  EXPECT_NE(sysop.Row(25).find("Minutes      (Ansi)     (F9)= Help"), std::string::npos);
  EXPECT_EQ(sysop.Cell(24, 1).bg, 7) << "black on light grey";
  EXPECT_EQ(Trimmed(sysop.Row(15)),
            "\u2551  (Q) Quit back to the BBS" + std::string(34, ' ') + "\u2551");
  EXPECT_LE(sysop.CursorRow(), 23);

  sysop.PressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)));
  ASSERT_TRUE(sysop.WaitFor([&] { return sysop.Row(24).starts_with("Voice# "); })) << sysop.Text();
  sysop.PressKey(VTERM_KEY_UP);
  sysop.PressKey(VTERM_KEY_UP);
  sysop.PressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  ASSERT_TRUE(sysop.WaitFor([&] { return MinutesShown(sysop.Row(25)) >= minutes + 1; }))
      << sysop.Text();
  EXPECT_LE(MinutesShown(sysop.Row(25)), minutes + 2);

  sysop.TypeChar('j', VTERM_MOD_ALT);
  ASSERT_TRUE(sysop.WaitFor([&] { return fs::exists(root_.File("shell.ran")); }));
  ASSERT_TRUE(sysop.WaitForText("(Q) Quit back to the BBS")) << "the screen drawn again";
  ASSERT_TRUE(sysop.WaitForText("Security 50  Time: "));

  // At the local console the sysop is the caller: his keys answer the menu.
  sysop.TypeChar('D');
  ASSERT_TRUE(sysop.WaitForText("Goodbye after transfer (Yes/No/Enter=No): "));
  sysop.TypeChar('N');
  ASSERT_TRUE(sysop.WaitFor([&] { return fs::exists(start_ + "HARBOR.QWK"); }));
  sysop.TypeChar('Q');
  EXPECT_EQ(sysop.WaitExit(), 0);
  const std::vector<uint8_t> after = ExitInfo();
  EXPECT_EQ(U16(after, 435), U16(exit_info_, 435) + 2) << "the BBS gets the sysop's minutes";
  EXPECT_TRUE(LastReadWritten());
  EXPECT_NE(ReadBytes(msgbase_ + "LastRead.Bbs"), last_read_) << "the packet's pointers";
}

TEST_F(DoorSessionTest, AfterARefusedDownloadTheCountdownCanBeAbortedOrCutShort) {
  // The countdown follows a download however it ended; after a transfer it is the transfer
  // suite's.
  ChooseProtocol('P');
  PtyScreen caller;
  ASSERT_TRUE(StartRemote(caller));
  ASSERT_TRUE(caller.WaitForText(kMenuPrompt)) << caller.Text();
  for (char stop : {'\x1b', '!'}) {
    caller.TypeChar('D');
    ASSERT_TRUE(caller.WaitForText("Goodbye after transfer (Yes/No/Enter=No): "));
    caller.TypeChar('Y');
    ASSERT_TRUE(UntilSentTimes(caller, "Press (Esc) to abort (!) to hang-up now..\r\n\r\n10...",
                               stop == '!' ? 2 : 1));
    caller.Send(std::string(1, stop));
    if (stop == '\x1b') {
      ASSERT_TRUE(caller.WaitFor([&] {
        return caller.received().find("10...Aborted...Returning to Jolto\r\n") != std::string::npos;
      })) << caller.received();
      ASSERT_TRUE(UntilSentTimes(caller, kMenuPrompt, 2));
    }
  }
  EXPECT_EQ(caller.WaitExit(), 0) << caller.Text();
  EXPECT_NE(caller.received().find("10...  Goodbye!\r\n"), std::string::npos);
  EXPECT_EQ(caller.received().find("Thank You"), std::string::npos) << "hung up";
  // The download was refused, so the pointers stay.
  EXPECT_FALSE(LastReadWritten());
}

TEST_F(LocalConsoleTest, TheSysopWatchesARemoteCallerAndCutsHimOff) {
  PtyScreen caller;
  ASSERT_TRUE(caller.OpenPty());
  PtyScreen sysop;
  ASSERT_TRUE(StartConsole(sysop, {"JOLTO_COM1=" + caller.SlavePath()}));
  ASSERT_TRUE(caller.WaitForText(kMenuPrompt)) << caller.Text();
  ASSERT_TRUE(sysop.WaitForText(kMenuPrompt)) << sysop.Text();
  // Drawn from the top down: once the menu is there, the status line follows.
  EXPECT_TRUE(sysop.WaitFor([&] {
    return Trimmed(sysop.Row(24)) == "John Smith from Seattle, WA at 19200 Baud";
  })) << sysop.Text();
  // What the caller sees, the sysop sees.
  for (int row = 1; row <= 16; ++row) {
    EXPECT_EQ(Trimmed(Ascii(sysop.Row(row))), Trimmed(Ascii(caller.Row(row)))) << row;
  }
  sysop.TypeChar('h', VTERM_MOD_ALT);
  EXPECT_EQ(sysop.WaitExit(), 0);
  EXPECT_EQ(caller.received().find("Thank You"), std::string::npos) << "cut off without a word";
  EXPECT_TRUE(LastReadWritten());
}

}  // namespace
}  // namespace jolto::testing
