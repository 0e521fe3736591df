// jolto from the BBS as a real process with a remote caller whose terminal runs lrzsz on pipes:
// packets sent to the caller's rz and reply packets received from his sz, over a pseudo-terminal
// and over a telnet socket; transfers that fail, are refused or are cut by the upload limit; the
// packet-size question; the log-off countdown after a transfer; and a caller who hangs up in the
// middle of one. The packer is the real zip behind a wrapper that keeps a copy of every packet it
// made, so the packet the caller received is compared with the one the door packed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "common/testing/program.h"
#include "common/testing/qwk_reader.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "common/user_file.h"
#include "door/io/transfer_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDoor = std::string(JOLTO_BIN_DIR) + "/jolto";
constexpr const char* kMenuPrompt = "Your choice:";
constexpr int kWaitMs = 30000;
// What the caller's side holds on its way to the door, at most, during a transfer.
constexpr size_t kInFlightBytes = 16384;
// What a caller types to stop a Zmodem transfer: CAN five times and more, then backspaces that
// wipe them off a screen.
const std::string kCancel = std::string(8, '\x18') + std::string(8, '\b');

// The caller's terminal on the far end of the door's line: what the door sends is kept whole
// (for the order of its texts) and, outside transfers, drawn by a terminal emulator; a transfer
// runs an lrzsz program on pipes and carries the line to and from it until it ends. With telnet
// the terminal speaks it through libtelnet, answering the door's negotiation as a client does.
class RemoteCaller {
 public:
  // What a hook sees while a transfer runs: true hangs up at once.
  using TransferHook = std::function<bool(CallerProgram& program, size_t to_program)>;

  RemoteCaller(Env& env, int fd, bool telnet) : env_(env), fd_(fd) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 0);
    // The terminal answers the door's questions (where its cursor is), as one in code page 437.
    vterm_output_set_callback(vt_, &RemoteCaller::Answer, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    if (telnet) telnet_ = telnet_init(kOptions, &RemoteCaller::OnEvent, 0, this);
  }
  ~RemoteCaller() {
    HangUp();
    if (telnet_ != nullptr) telnet_free(telnet_);
    vterm_free(vt_);
  }
  RemoteCaller(const RemoteCaller&) = delete;
  RemoteCaller& operator=(const RemoteCaller&) = delete;

  // Reads until the door has sent text after what the last Until found, which it then passes.
  // A row of these checks the order of the door's texts.
  bool Until(std::string_view text, int timeout_ms = kWaitMs) {
    const auto deadline = Deadline(timeout_ms);
    size_t at;
    while ((at = received_.find(text, from_)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !Pump(100)) {
        at = received_.find(text, from_);
        if (at == std::string::npos) return false;
        break;
      }
    }
    from_ = at + text.size();
    return true;
  }
  // How often text came among everything the door sent.
  size_t Count(std::string_view text) const {
    size_t n = 0;
    for (size_t at = received_.find(text); at != std::string::npos;
         at = received_.find(text, at + 1)) {
      ++n;
    }
    return n;
  }
  const std::string& received() const { return received_; }

  void Type(std::string_view keys) {
    if (telnet_ != nullptr) {
      telnet_send(telnet_, keys.data(), keys.size());
    } else {
      to_far_.append(keys);
    }
    Pump(0);
  }

  // Runs an lrzsz program in dir with the line its own until its output ends (it has ended) and
  // its last bytes have gone out, or until the hook hangs up. It starts with what the door sent
  // since the last text waited for, as a terminal that starts its protocol on seeing the
  // transfer begin. The program's exit code; -1 after a hang-up.
  int Transfer(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, const TransferHook& hook = {}) {
    CallerProgram child(env_, program, args, dir);
    to_program_ = received_.substr(from_);
    from_ = received_.size();
    transferring_ = true;
    bool out_eof = false;
    size_t delivered = 0;
    const auto deadline = Deadline(static_cast<int>(kTransferDeadlineMs));
    char buf[16384];
    while (std::chrono::steady_clock::now() < deadline) {
      if (hook && hook(child, delivered)) {
        transferring_ = false;
        child.Kill();
        child.Wait();
        HangUp();
        return -1;
      }
      struct pollfd fds[3] = {{fd_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLOUT, 0}};
      if (!to_far_.empty()) fds[0].events |= POLLOUT;
      // A line holds only so much: the program is read no further ahead of it than a modem's
      // buffer, so a transfer the door cuts off ends with little in flight, as over a real line.
      if (!out_eof && to_far_.size() < kInFlightBytes) fds[1].fd = child.out_fd();
      if (!to_program_.empty()) fds[2].fd = child.in_fd();
      ::poll(fds, 3, 20);
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) FromFar(buf, static_cast<size_t>(n));
      }
      if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ssize_t n = ::read(child.out_fd(), buf, sizeof buf);
        if (n > 0) ToFar(buf, static_cast<size_t>(n));
        if (n == 0) out_eof = true;
      }
      if (!to_program_.empty() && child.in_fd() >= 0) {
        ssize_t n = ::write(child.in_fd(), to_program_.data(), to_program_.size());
        if (n > 0) {
          to_program_.erase(0, static_cast<size_t>(n));
          delivered += static_cast<size_t>(n);
        }
        if (n < 0 && errno == EPIPE) child.CloseInput();
      }
      WriteFar();
      if (out_eof && to_far_.empty()) break;
    }
    transferring_ = false;
    // What the program never took came after it: the door speaking again.
    Show(to_program_);
    to_program_.clear();
    return child.Wait();
  }

  // As Transfer, with the program straight on a pseudo-terminal of its own that the caller's
  // terminal bridges to the line, which loses the program's last bytes as it exits. Its exit
  // code once its last bytes (those that survive) have crossed.
  int TransferOnPty(const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir) {
    PtyBridgedProgram child(env_, program, args, dir, fd_, received_.substr(from_));
    from_ = received_.size();
    const int code = child.Wait();
    child.Join();
    return code;
  }

  // Closes the line's far end: the door sees its caller gone.
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Keeps reading (the door waits for its farewell to drain) until the door has ended: its exit
  // code, or -1 when it did not end in time.
  int WaitDoor(pid_t pid) {
    const auto deadline = Deadline(kProgramTimeoutMs);
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      if (!Pump(50)) ::poll(nullptr, 0, 50);
    }
  }

  // The screen's rows, their trailing blanks removed and any character outside ASCII as "?".
  std::string Screen() const {
    std::string text;
    for (int row = 0; row < 25; ++row) {
      std::string line;
      for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell;
        VTermPos pos{row, col};
        vterm_screen_get_cell(screen_, pos, &cell);
        const uint32_t ch = cell.chars[0];
        line += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
      }
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    return text;
  }

 private:
  static constexpr telnet_telopt_t kOptions[] = {
      {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
      {-1, 0, 0},
  };

  static std::chrono::steady_clock::time_point Deadline(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  }

  static void Answer(const char* bytes, size_t n, void* self) {
    static_cast<RemoteCaller*>(self)->ToFar(bytes, n);
  }

  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto* caller = static_cast<RemoteCaller*>(self);
    if (event->type == TELNET_EV_DATA) {
      caller->Data(event->data.buffer, event->data.size);
    } else if (event->type == TELNET_EV_SEND) {
      caller->to_far_.append(event->data.buffer, event->data.size);
    }
  }

  void Data(const char* bytes, size_t n) {
    received_.append(bytes, n);
    if (transferring_) {
      to_program_.append(bytes, n);
    } else {
      Show(std::string_view(bytes, n));
    }
  }
  void Show(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  void FromFar(const char* bytes, size_t n) {
    if (telnet_ != nullptr) {
      telnet_recv(telnet_, bytes, n);
    } else {
      Data(bytes, n);
    }
  }
  void ToFar(const char* bytes, size_t n) {
    if (telnet_ != nullptr) {
      telnet_send(telnet_, bytes, n);
    } else {
      to_far_.append(bytes, n);
    }
  }
  void WriteFar() {
    if (fd_ < 0 || to_far_.empty()) return;
    ssize_t n = ::write(fd_, to_far_.data(), to_far_.size());
    if (n > 0) to_far_.erase(0, static_cast<size_t>(n));
  }

  // Reads what came within timeout_ms and writes what is waiting; false once the line is gone.
  bool Pump(int timeout_ms) {
    if (fd_ < 0) return false;
    struct pollfd p {
      fd_, static_cast<short>(POLLIN | (to_far_.empty() ? 0 : POLLOUT)), 0
    };
    ::poll(&p, 1, timeout_ms);
    bool open = true;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[16384];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) FromFar(buf, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) open = false;
    }
    WriteFar();
    return open;
  }

  Env& env_;
  int fd_;
  telnet_t* telnet_ = nullptr;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string received_;
  size_t from_ = 0;
  bool transferring_ = false;
  std::string to_program_;
  std::string to_far_;
};

// The message numbers a packet's MESSAGES.DAT holds, in order.
std::vector<std::string> PacketMessages(const std::string& packet, const std::string& scratch) {
  ProgramOutcome listed =
      RunProgram("/usr/bin/unzip", {"-p", packet, "MESSAGES.DAT"}, {"PATH=/usr/bin:/bin"},
                 fs::path(scratch).parent_path().string(), scratch, scratch + ".err");
  EXPECT_EQ(listed.exit_code, 0) << packet;
  std::vector<std::string> numbers;
  for (const ReadMessage& m : ReadMessagesDat(ReadBytes(scratch)).messages) {
    numbers.push_back(m.number);
  }
  return numbers;
}

// The packet's member names.
std::string PacketMembers(const std::string& packet, const std::string& scratch) {
  ProgramOutcome listed =
      RunProgram("/usr/bin/unzip", {"-Z1", packet}, {"PATH=/usr/bin:/bin"},
                 fs::path(scratch).parent_path().string(), scratch, scratch + ".err");
  EXPECT_EQ(listed.exit_code, 0) << packet;
  return ReadText(scratch);
}

// The subjects of the base's messages, in MsgHdr.Bbs order, and their attribute bytes.
struct BaseHeader {
  int number = 0;
  uint8_t attr = 0;
  std::string to, subject;
};
std::vector<BaseHeader> BaseHeaders(const std::string& msgbase) {
  const std::vector<uint8_t> hdr = ReadBytes(msgbase + "MsgHdr.Bbs");
  auto pstring = [&](size_t at) {
    return std::string(hdr.begin() + static_cast<long>(at) + 1,
                       hdr.begin() + static_cast<long>(at) + 1 + hdr[at]);
  };
  std::vector<BaseHeader> out;
  for (size_t at = 0; at + 187 <= hdr.size(); at += 187) {
    out.push_back({hdr[at] | hdr[at + 1] << 8, hdr[at + 24], pstring(at + 42), pstring(at + 114)});
  }
  return out;
}

class DoorTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IgnoreBrokenPipes();
    start_ = root_.File("start/");
    packets_ = root_.File("packed/");
    caller_dir_ = root_.File("caller/");
    for (const std::string& d : {start_, packets_, caller_dir_, root_.File("bin/")}) {
      fs::create_directories(d);
    }
    bbs_env_ = MakeSampleBbs(root_, "300", {"--remote"});
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    ra_ = root_.File("c/RA/");
    msgbase_ = ra_ + "MSGBASE/";
    // The real zip, and a copy of every packet it made kept in packed/ as 0.QWK, 1.QWK, ...
    WriteText(root_.File("bin/zip"),
              "#!/bin/sh\n/usr/bin/zip \"$@\"\nrc=$?\nfor f in *.QWK; do\n"
              "  [ -f \"$f\" ] && cp \"$f\" \"" +
                  packets_ + "$(ls \"" + packets_ + "\" | wc -l).QWK\"\ndone\nexit $rc\n");
    ::chmod(root_.File("bin/zip").c_str(), 0755);
    // Set back, so that a write at shutdown shows in the time stamp.
    struct utimbuf old {};
    old.actime = old.modtime = 1000000;
    ASSERT_EQ(::utime((msgbase_ + "LastRead.Bbs").c_str(), &old), 0);
    last_read_ = ReadBytes(msgbase_ + "LastRead.Bbs");
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env = bbs_env_;
    env.push_back("PATH=" + root_.File("bin") + ":/usr/bin:/bin");
    env.push_back("JOLTO_SCREEN=" + root_.File("screen.txt"));
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The door for a caller on COM1, a pseudo-terminal whose master is the caller's.
  std::unique_ptr<RemoteCaller> CallOnPty(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = Environment(extra);
    env.push_back("JOLTO_COM1=" + pty_.slave_path);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(root_.File("door.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    pid_ = StartProgramOn(kDoor, {}, env, start_, {null, out, out});
    ::close(null);
    ::close(out);
    auto caller = std::make_unique<RemoteCaller>(*host_, pty_.master, false);
    pty_.master = -1;  // the caller's now
    return caller;
  }

  // The door for a caller on a telnet socket, its standard input and output.
  std::unique_ptr<RemoteCaller> CallOnTelnet() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = StartProgramOn(kDoor, {}, Environment({"JOLTO_COM1=stdio,telnet"}), start_,
                          {pair[1], pair[1], null});
    ::close(pair[1]);
    ::close(null);
    return std::make_unique<RemoteCaller>(*host_, pair[0], true);
  }

  int EndCall(RemoteCaller& caller) {
    const int code = caller.WaitDoor(pid_);
    pid_ = -1;
    return code;
  }

  // The demo caller's record in Users.Jol, the first, changed.
  void ChangeDoorUser(const std::function<void(UserRecord&)>& change) {
    std::vector<uint8_t> bytes = ReadBytes(msgbase_ + "Users.Jol");
    ASSERT_GE(bytes.size(), UserRecord::kSize);
    UserRecord user;
    user.Decode(bytes.data());
    change(user);
    user.Encode(bytes.data());
    WriteBytes(msgbase_ + "Users.Jol", bytes);
  }

  // Chooses D from the menu and answers the log-off question.
  static void Download(RemoteCaller& caller, char goodbye = 'N') {
    ASSERT_TRUE(caller.Until(kMenuPrompt)) << caller.Screen();
    caller.Type("D");
    ASSERT_TRUE(caller.Until("Goodbye after transfer (Yes/No/Enter=No): "));
    caller.Type(std::string(1, goodbye));
  }

  // The reply packet dir/name: a zip of HARBOR.MSG with one reply per subject, and files of
  // further names beside it.
  void MakeReplyPacket(const std::string& name, const std::vector<std::string>& subjects) {
    RepWriter w("HARBOR");
    for (const std::string& subject : subjects) {
      RepReply r;
      r.area = "1";
      r.from = "JOHN SMITH";
      r.subject = subject;
      r.text = RepText({"Written offline, sent with sz."});
      w.Add(r);
    }
    const std::string staging = root_.File("staging/");
    fs::remove_all(staging);
    fs::create_directories(staging);
    ASSERT_TRUE(w.WriteFile(staging + "HARBOR.MSG"));
    ProgramOutcome zipped = RunProgram("/usr/bin/zip", {"-q", "-j", "out.zip", "HARBOR.MSG"},
                                       {"PATH=/usr/bin:/bin"}, staging, root_.File("zip.out"));
    ASSERT_EQ(zipped.exit_code, 0) << zipped.out;
    fs::rename(staging + "out.zip", caller_dir_ + name);
  }

  size_t Posted(const std::string& subject) {
    size_t n = 0;
    for (const BaseHeader& h : BaseHeaders(msgbase_)) {
      if (h.subject == subject) ++n;
    }
    return n;
  }

  bool LastReadWritten() {
    struct stat st {};
    return ::stat((msgbase_ + "LastRead.Bbs").c_str(), &st) == 0 && st.st_mtime != 1000000;
  }
  size_t LogLines(const std::string& text) {
    const std::string log = ReadText(ra_ + "RA.LOG");
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // The files of the running door's work directory (the console's socket aside).
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(ra_ + "TEMP")) {
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    return names;
  }

  // A packet the caller received is the one the door packed, byte for byte.
  void ExpectPackedPacket(size_t n, const std::string& received) {
    const std::string packed = packets_ + std::to_string(n) + ".QWK";
    ASSERT_TRUE(fs::exists(packed));
    EXPECT_TRUE(ReadBytes(received) == ReadBytes(packed))
        << fs::file_size(received) << " bytes received of " << fs::file_size(packed);
  }

  void HangUpDuring(bool upload);

  std::unique_ptr<Env> host_ = NewPosixEnv();
  TempDir root_;
  PtyPair pty_;
  std::string start_, packets_, caller_dir_, ra_, msgbase_;
  std::vector<std::string> bbs_env_;
  std::vector<uint8_t> last_read_;
  pid_t pid_ = -1;
};

TEST_F(DoorTransferTest, ACallerDownloadsHisPacketWithZmodemAndItsPointersAreCommitted) {
  ChangeDoorUser([](UserRecord& u) { u.FlagMailAsRead = true; });
  auto flagged = [&] {
    size_t n = 0;
    for (const BaseHeader& h : BaseHeaders(msgbase_)) {
      if (h.to == "John Smith" && (h.attr & 0x10) != 0) ++n;
    }
    return n;
  };
  const size_t flagged_before = flagged();
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Packing HARBOR.QWK\r\n")) << caller->Screen();
  ASSERT_TRUE(caller->Until("Estimated Transfer time: "));
  ASSERT_TRUE(caller->Until("Begin Zmodem - Fast Transfer Now\r\n"));
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  ExpectPackedPacket(0, caller_dir_ + "HARBOR.QWK");

  // The estimate at the caller's 19200 bps: nine tenths of 1920 characters a second.
  const auto size = static_cast<int64_t>(fs::file_size(caller_dir_ + "HARBOR.QWK"));
  const int64_t minutes = (size * 100 / 90 / 1920 + 30) / 60;
  EXPECT_NE(caller->received().find("Estimated Transfer time: " + std::to_string(minutes) +
                                    " Minutes\r\n"),
            std::string::npos);
  // His personal mail is in the packet, and flagged as received once it went.
  EXPECT_NE(PacketMembers(caller_dir_ + "HARBOR.QWK", root_.File("list")).find("PERSONAL.NDX"),
            std::string::npos);
  ASSERT_TRUE(caller->Until("Flagging your messages as received\r\n"));
  ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
  EXPECT_NE(caller->Screen().find("Your choice:"), std::string::npos) << caller->Screen();
  const std::vector<std::string> sent = PacketMessages(caller_dir_ + "HARBOR.QWK", root_.File("m"));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(LogLines("Jolto sent " + std::to_string(sent.size()) + " Msgs"), 1u);
  // Read offline with jolto-msglist: the same messages, in the same order.
  ProgramOutcome read =
      RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto-msglist", {root_.File("m"), "1000"}, {},
                 root_.path(), root_.File("read.txt"));
  ASSERT_EQ(read.exit_code, 0);
  std::string listed;
  for (const std::string& number : sent) listed += "#" + number + "  area ";
  std::string heads;
  const std::string text = ReadText(root_.File("read.txt"));
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text[at] == '#') heads += text.substr(at, text.find("area ", at) + 5 - at);
    if (text.find('\n', at) == std::string::npos) break;
  }
  EXPECT_EQ(heads, listed);

  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_TRUE(LastReadWritten());
  EXPECT_NE(ReadBytes(msgbase_ + "LastRead.Bbs"), last_read_);
  EXPECT_GT(caller->Count(" Flagged\r\n"), 0u);
  EXPECT_EQ(flagged(), flagged_before + caller->Count(" Flagged\r\n"));
}

TEST_F(DoorTransferTest, AFailedDownloadCommitsNothingAndTheNextOneOffersTheSameMessages) {
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  // The help file asked for: a failed packet does not count as having brought it.
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("I");
  ASSERT_TRUE(caller->Until("Press Enter to Continue"));
  caller->Type("\r");
  Download(*caller);
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
  // The caller's rz stopped half way: lrzsz cancels the transfer as it goes.
  EXPECT_NE(caller->Transfer("rz", {}, caller_dir_,
                             [](CallerProgram& rz, size_t to_rz) {
                               if (to_rz > 4000) rz.Terminate();
                               return false;
                             }),
            0);
  ASSERT_TRUE(caller->Until("\r\nFile Transfer of QWK packet has failed\r\n\r\n"));
  ASSERT_TRUE(caller->Until(":Error returned from protocol program\r\n\r\n\x07"));
  ASSERT_TRUE(caller->Until("Press Enter to Continue"));
  caller->Type("\r");

  Download(*caller);
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
  fs::remove(caller_dir_ + "HARBOR.QWK");
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  ExpectPackedPacket(1, caller_dir_ + "HARBOR.QWK");
  EXPECT_EQ(PacketMessages(packets_ + "0.QWK", root_.File("m0")),
            PacketMessages(packets_ + "1.QWK", root_.File("m1")));
  EXPECT_NE(PacketMembers(packets_ + "1.QWK", root_.File("list")).find("BLT-0.42"),
            std::string::npos)
      << "the help file, still owed";
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  EXPECT_EQ(LogLines("Jolto sent "), 1u) << "only the packet that went is logged";
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_TRUE(LastReadWritten());
}

TEST_F(DoorTransferTest, ACallerWhoCancelsLeavesThePointersAsTheBbsHadThem) {
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
  // He types the cancel as soon as the door's sz speaks.
  EXPECT_EQ(caller->Transfer(
                "sh", {"-c", "head -c 4 >/dev/null; printf '" + std::string(8, '\x18') + "'"},
                caller_dir_),
            0);
  ASSERT_TRUE(caller->Until("File Transfer of QWK packet has failed\r\n")) << caller->Screen();
  ASSERT_TRUE(caller->Until(":Error returned from protocol program\r\n\r\n\x07"));
  ASSERT_TRUE(caller->Until("Press Enter to Continue"));
  EXPECT_NE(caller->Screen().find("File Transfer of QWK packet has failed"), std::string::npos)
      << caller->Screen();
  caller->Type("\r");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_FALSE(LastReadWritten());
  EXPECT_EQ(LogLines("Jolto sent "), 0u);
}

TEST_F(DoorTransferTest, APacketThatWouldOutlastTheCallersTimeIsNotSent) {
  // At 300 bps and with a minute left, any packet of more than 1620 bytes takes too long.
  std::string drop = ReadText(ra_ + "DorInfo1.Def");
  drop.replace(drop.find("19200 BAUD"), 10, "300 BAUD");
  drop.replace(drop.rfind("\r\n60\r\n"), 6, "\r\n1\r\n");
  WriteText(ra_ + "DorInfo1.Def", drop);
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Packing HARBOR.QWK\r\n"));
  ASSERT_TRUE(caller->Until("Insufficient time for Transfer\r\n")) << caller->Screen();
  ASSERT_TRUE(caller->Until("Press Enter to Continue"));
  EXPECT_EQ(caller->Count("Begin Zmodem"), 0u);
  caller->Type("\r");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_FALSE(LastReadWritten());
}

TEST_F(DoorTransferTest, TheSizeQuestionComesBeforeAPacketExceptWithCommandA) {
  ChangeDoorUser([](UserRecord& u) { u.SetAskBeforeSending(true); });
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Packing HARBOR.QWK\r\n"));
  ASSERT_TRUE(caller->Until("\r\nPacket is "));
  const size_t at = caller->received().find("Packet is ");
  const std::string announced = caller->received().substr(at + 10, 20);
  ASSERT_TRUE(caller->Until(" Bytes in Size\r\n\r\n"));
  ASSERT_TRUE(caller->Until("Do You Want This Packet (Yes/No/Enter=Yes): "));
  caller->Type("n");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  EXPECT_EQ(caller->Count("Begin Zmodem"), 0u);
  EXPECT_EQ(std::stoul(announced), fs::file_size(packets_ + "0.QWK"));

  caller->Type("A");
  ASSERT_TRUE(caller->Until("Do you have a HARBOR.REP file to Upload?  (Yes/No/Enter=Yes): "));
  caller->Type("N");
  ASSERT_TRUE(caller->Until("Goodbye after transfer (Yes/No/Enter=No): "));
  caller->Type("\r");
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
  EXPECT_EQ(caller->Count("Do You Want This Packet"), 1u);
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  ExpectPackedPacket(1, caller_dir_ + "HARBOR.QWK");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_TRUE(LastReadWritten());
}

TEST_F(DoorTransferTest, ABlueWaveCallerSendsHisRepliesAndTakesHisPacketInOneGo) {
  ChangeDoorUser([](UserRecord& u) { u.MailType = UserRecord::kMailBlueWave; });
  // His reader's reply packet: the reply records, laid out at their offsets, and the text. The
  // second names the packet itself, which lies in the work directory beside what it holds.
  std::string upl(256 + 2 * 320, '\0');
  const auto put = [&](size_t at, const std::string& text) { upl.replace(at, text.size(), text); };
  put(112, std::string("\x00\x01\x40\x01", 4));  // 256 and 320
  for (const auto& [at, subject, file] :
       {std::tuple{size_t{256}, "Sent From A Blue Wave Reader", "00000.MSG"},
        std::tuple{size_t{256 + 320}, "Its Own Packet", "harbor.new"}}) {
    put(at, "JOHN SMITH");
    put(at + 36, "All");
    put(at + 72, subject);
    put(at + 156, std::string("\x48\xB0\x92\x65", 4));
    put(at + 164, file);
    put(at + 177, "GENERAL_CHIT-CHAT");
  }
  const std::string staging = root_.File("staging/");
  fs::create_directories(staging);
  WriteText(staging + "HARBOR.UPL", upl);
  WriteText(staging + "00000.MSG", "Written offline, sent with sz.\r\n");
  ASSERT_EQ(RunProgram("/usr/bin/zip",
                       {"-q", "-j", caller_dir_ + "harbor.new", "HARBOR.UPL", "00000.MSG"},
                       {"PATH=/usr/bin:/bin"}, staging, root_.File("zip.out"))
                .exit_code,
            0);

  // The real unzip, its runs counted: the members a packet may lack are asked for in one.
  WriteText(root_.File("bin/unzip"), "#!/bin/sh\necho \"$@\" >>\"" + root_.File("unzip.runs") +
                                         "\"\nexec /usr/bin/unzip \"$@\"\n");
  ::chmod(root_.File("bin/unzip").c_str(), 0755);

  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
  caller->Type("A");
  ASSERT_TRUE(caller->Until("Do you have a HARBOR.NEW file to Upload?  (Yes/No/Enter=Yes): "));
  caller->Type("Y");
  ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.NEW\r\n"));
  EXPECT_EQ(caller->Transfer("sz", {"harbor.new"}, caller_dir_), 0)
      << ReadText(caller_dir_ + "caller.log");
  ASSERT_TRUE(caller->Until("   1 Sent From A Blue Wave Reader\r\n")) << caller->Screen();
  ASSERT_TRUE(caller->Until("Reply \"Its Own Packet\": its text file name is refused (harbor.new)"))
      << caller->Screen();
  // The line comes as the reply is being posted; the question after the import, once it is in.
  ASSERT_TRUE(caller->Until("Goodbye after transfer (Yes/No/Enter=No): "));
  EXPECT_EQ(Posted("Sent From A Blue Wave Reader"), 1u);
  // One run for the reply packet's members, one for the message text its record names.
  const std::string runs = ReadText(root_.File("unzip.runs"));
  EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 2) << runs;
  EXPECT_EQ(Posted("Its Own Packet"), 0u);
  caller->Type("\r");
  // Named for the day of the call: SU0 on a Sunday, MO0 on a Monday.
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.")) << caller->Screen();
  ASSERT_TRUE(caller->Until("\r\n"));
  const std::string rest = caller->received().substr(caller->received().rfind("HARBOR."));
  const std::string name = rest.substr(0, rest.find('\r'));
  EXPECT_TRUE(std::regex_match(name, std::regex("HARBOR\\.(SU|MO|TU|WE|TH|FR|SA)0"))) << name;
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  const std::string members = PacketMembers(caller_dir_ + name, root_.File("list"));
  for (const char* member : {"HARBOR.INF", "HARBOR.MIX", "HARBOR.FTI", "HARBOR.DAT"}) {
    EXPECT_NE(members.find(member), std::string::npos) << members;
  }
  EXPECT_EQ(members.find("MESSAGES.DAT"), std::string::npos) << members;
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_TRUE(LastReadWritten());
  EXPECT_EQ(LogLines("Jolto sent "), 1u);
}

TEST_F(DoorTransferTest, RepliesSentWithSzArePostedAndAnythingElseIsDropped) {
  std::unique_ptr<RemoteCaller> caller = CallOnPty({"JOLTO_MAX_UPLOAD_KB=64"});
  // Each upload: what the caller sends, and the reply it posts (none for a failed upload).
  MakeReplyPacket("harbor.rep", {"Sent In Lower Case"});
  WriteText(caller_dir_ + "notes.txt", "not a reply packet");
  struct Upload {
    const char* what;
    std::vector<std::string> program;  // the caller's program and its words
    std::string before;                // packet made first, if any
    std::string subject;               // posted
    std::vector<std::string> texts;    // the door's, in order
  } uploads[] = {
      {"a reader's lower-case name",
       {"sz", "harbor.rep"},
       "",
       "Sent In Lower Case",
       {"UnPacking HARBOR.REP\r\n", "UnCompressing File\r\n"}},
      {"a second file beside the packet",
       {"sz", "notes.txt", "HARBOR.REP"},
       "HARBOR.REP",
       "Sent Beside Notes",
       {"UnPacking HARBOR.REP\r\n"}},
      {"nothing: the caller cancels at once",
       {"sh", "-c", "head -c 4 >/dev/null; printf '" + kCancel + "'"},
       "",
       "",
       {"HARBOR.REP Not Found\r\n"}},
  };
  ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
  // The caller's count in ExitInfo.Bbs, which the BBS reads back however the door ends.
  auto posted_count = [&] {
    const std::vector<uint8_t> exit_info = ReadBytes(ra_ + "ExitInfo.Bbs");
    return exit_info[241 + 128] | exit_info[241 + 129] << 8;
  };
  const int posted_before = posted_count();
  for (const Upload& u : uploads) {
    SCOPED_TRACE(u.what);
    if (!u.before.empty()) MakeReplyPacket(u.before, {u.subject});
    caller->Type("U");
    ASSERT_TRUE(caller->Until("Begin Zmodem - Fast Transfer Now\r\n"));
    ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
    const std::vector<std::string> args(u.program.begin() + 1, u.program.end());
    EXPECT_EQ(caller->Transfer(u.program[0], args, caller_dir_), 0)
        << ReadText(caller_dir_ + "caller.log");
    for (const std::string& text : u.texts) ASSERT_TRUE(caller->Until(text)) << caller->Screen();
    // The menu comes once the upload is over.
    ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
    if (!u.subject.empty()) {
      EXPECT_EQ(Posted(u.subject), 1u)
          << caller->received().substr(caller->received().rfind("UnPacking"));
    }
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  }
  // Counted as they were posted, while the door still runs.
  EXPECT_EQ(posted_count(), posted_before + 2);

  // Past the limit: the transfer is cut, nothing of it is imported.
  std::string big = PacketBytes(200000, false);
  WriteText(caller_dir_ + "HARBOR.MSG", big);
  ProgramOutcome zipped = RunProgram("/usr/bin/zip", {"-q", "-0", "HARBOR.REP", "HARBOR.MSG"},
                                     {"PATH=/usr/bin:/bin"}, caller_dir_, root_.File("zip.out"));
  ASSERT_EQ(zipped.exit_code, 0);
  const size_t headers = BaseHeaders(msgbase_).size();
  caller->Type("U");
  ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
  // The door cancels the transfer, and the caller's sz stops.
  EXPECT_NE(caller->Transfer("sz", {"HARBOR.REP"}, caller_dir_), 0);
  ASSERT_TRUE(caller->Until("\r\nThe upload is larger than this BBS accepts (64 KB)\r\n"));
  ASSERT_TRUE(caller->Until("Press Enter to Continue"));
  caller->Type("\r");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  EXPECT_EQ(caller->Count("UnPacking HARBOR.REP"), 2u) << "nothing more was unpacked";
  EXPECT_EQ(BaseHeaders(msgbase_).size(), headers);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
}

// The caller runs sz straight on a pseudo-terminal that his terminal program bridges to the
// line (socat does so): sz's closing "OO" is flushed away as it exits. The door does not leave
// it to the receiver's own wait for them to end the transfer: here the receiver never ends on
// its own (rz, then a wait of an hour), and the menu is back all the same.
TEST_F(DoorTransferTest, AnUploadFromSzOnABridgedPseudoTerminalReturnsToTheMenuAtOnce) {
  WriteText(root_.File("bin/rz"), "#!/bin/sh\n/usr/bin/rz \"$@\"\nexec sleep 3600\n");
  ::chmod(root_.File("bin/rz").c_str(), 0755);
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  MakeReplyPacket("HARBOR.REP", {"Bridged Over A Pty"});
  ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
  caller->Type("U");
  ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
  EXPECT_EQ(caller->TransferOnPty("sz", {"HARBOR.REP"}, caller_dir_), 0)
      << ReadText(caller_dir_ + "caller.log");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(caller->Until("UnPacking HARBOR.REP\r\n")) << caller->Screen();
  ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  EXPECT_EQ(Posted("Bridged Over A Pty"), 1u);
  RecordProperty("menu_after_upload_ms", static_cast<int>(ms));
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
}

// A caller who gets UTF-8 gets his packet and sends his replies byte for byte all the same: a
// transfer is never translated.
TEST_F(DoorTransferTest, ForAUtf8CallerTheTransfersAreByteForByte) {
  std::vector<uint8_t> config = ReadBytes(ra_ + "Config.Jol");
  config[6106] = static_cast<uint8_t>((config[6106] & ~0x30) | 0x10);  // UTF-8 Callers: Yes
  WriteBytes(ra_ + "Config.Jol", config);
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n")) << caller->Screen();
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  ExpectPackedPacket(0, caller_dir_ + "HARBOR.QWK");
  MakeReplyPacket("HARBOR.REP", {"Sent By A Utf8 Caller"});
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("U");
  ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
  EXPECT_EQ(caller->Transfer("sz", {"HARBOR.REP"}, caller_dir_), 0)
      << ReadText(caller_dir_ + "caller.log");
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  EXPECT_EQ(Posted("Sent By A Utf8 Caller"), 1u);
  // The menu's frame came in UTF-8.
  EXPECT_NE(caller->received().find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos);
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
}

// An upload past JOLTO_MAX_UPLOAD_KB is told as what it is, with every protocol: the transfer is
// cancelled, the caller is told the limit, the sysop is told, and nothing is unpacked.
TEST_F(DoorTransferTest, AnUploadPastTheLimitIsToldAsSuchWithEveryProtocol) {
  WriteText(caller_dir_ + "HARBOR.MSG", PacketBytes(1 << 20, false));
  ProgramOutcome zipped = RunProgram("/usr/bin/zip", {"-q", "-0", "HARBOR.REP", "HARBOR.MSG"},
                                     {"PATH=/usr/bin:/bin"}, caller_dir_, root_.File("zip.out"));
  ASSERT_EQ(zipped.exit_code, 0);
  const size_t headers = BaseHeaders(msgbase_).size();
  struct Protocol {
    char choice;
    std::vector<std::string> sender;
    const char* name;
  } protocols[] = {
      {'Z', {"sz", "HARBOR.REP"}, "Zmodem - Fast"},
      {'Y', {"sb", "-k", "HARBOR.REP"}, "True - Ymodem"},
      {'O', {"sx", "-k", "HARBOR.REP"}, "1k Xmodem"},
  };
  for (const Protocol& p : protocols) {
    SCOPED_TRACE(p.name);
    ChangeDoorUser([&](UserRecord& user) { user.ProtocolChar = p.choice; });
    std::unique_ptr<RemoteCaller> caller = CallOnPty({"JOLTO_MAX_UPLOAD_KB=64"});
    ASSERT_TRUE(caller->Until(kMenuPrompt)) << caller->Screen();
    caller->Type("U");
    ASSERT_TRUE(caller->Until("Begin " + std::string(p.name) + " Transfer Now\r\n"));
    ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
    const std::vector<std::string> args(p.sender.begin() + 1, p.sender.end());
    EXPECT_NE(caller->Transfer(p.sender[0], args, caller_dir_), 0);
    ASSERT_TRUE(caller->Until("\r\nThe upload is larger than this BBS accepts (64 KB)\r\n"))
        << caller->received().substr(caller->received().rfind("Ready to receive"));
    ASSERT_TRUE(caller->Until("Press Enter to Continue"));
    // The sysop's screen, dumped while the door waits.
    fs::remove(root_.File("screen.txt"));
    ASSERT_EQ(::kill(pid_, SIGUSR1), 0);
    for (int waited = 0; waited < kWaitMs && !fs::exists(root_.File("screen.txt")); waited += 10) {
      ::usleep(10000);
    }
    EXPECT_NE(
        ReadText(root_.File("screen.txt")).find("Upload stopped at JOLTO_MAX_UPLOAD_KB (64 KB)"),
        std::string::npos)
        << ReadText(root_.File("screen.txt"));
    caller->Type("\r");
    ASSERT_TRUE(caller->Until(kMenuPrompt))
        << caller->received().substr(caller->received().rfind("Press Enter"));
    caller->Type("Q");
    EXPECT_EQ(EndCall(*caller), 0);
    EXPECT_EQ(caller->Count("Transfer Protocol Error"), 0u);
    EXPECT_EQ(caller->Count("Not Found"), 0u);
    EXPECT_EQ(caller->Count("UnPacking"), 0u);
    EXPECT_EQ(BaseHeaders(msgbase_).size(), headers);
    pty_.Reopen();
  }
}

TEST_F(DoorTransferTest, AfterATransferTheCountdownCanBeAbortedOrCutShort) {
  // The second packet has no new messages left to carry, and goes all the same.
  ChangeDoorUser([](UserRecord& u) { u.SetRecvEmptyPackets(true); });
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  for (char stop : {'\x1b', '!'}) {
    Download(*caller, 'Y');
    ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n"));
    fs::remove(caller_dir_ + "HARBOR.QWK");
    EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
    ASSERT_TRUE(caller->Until("Press (Esc) to abort (!) to hang-up now..\r\n\r\n10..."));
    caller->Type(std::string(1, stop));
    if (stop == '\x1b') {
      ASSERT_TRUE(caller->Until("Aborted...Returning to Jolto\r\n"));
    } else {
      ASSERT_TRUE(caller->Until("  Goodbye!\r\n"));
    }
  }
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_EQ(caller->Count("Thank You"), 0u) << "hung up";
  EXPECT_EQ(caller->Count("0  Goodbye!"), 0u) << "cut short";
  // Both packets went; the pointers of the last one reach the BBS.
  EXPECT_EQ(LogLines("Jolto sent "), 2u);
  EXPECT_TRUE(LastReadWritten());
}

TEST_F(DoorTransferTest, OverTelnetAPacketGoesDownAndRepliesComeUpByteForByte) {
  std::unique_ptr<RemoteCaller> caller = CallOnTelnet();
  Download(*caller);
  ASSERT_TRUE(caller->Until("Ready to send: HARBOR.QWK\r\n")) << caller->Screen();
  EXPECT_EQ(caller->Transfer("rz", {}, caller_dir_), 0) << ReadText(caller_dir_ + "caller.log");
  ExpectPackedPacket(0, caller_dir_ + "HARBOR.QWK");

  MakeReplyPacket("HARBOR.REP", {"Over Telnet"});
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  caller->Type("U");
  ASSERT_TRUE(caller->Until("Ready to receive: HARBOR.REP\r\n"));
  EXPECT_EQ(caller->Transfer("sz", {"HARBOR.REP"}, caller_dir_), 0)
      << ReadText(caller_dir_ + "caller.log");
  ASSERT_TRUE(caller->Until("UnCompressing File\r\n"));
  ASSERT_TRUE(caller->Until(kMenuPrompt));
  EXPECT_EQ(Posted("Over Telnet"), 1u);
  caller->Type("Q");
  EXPECT_EQ(EndCall(*caller), 0);
  EXPECT_TRUE(LastReadWritten());
}

// The caller's line drops once some of the file has gone across: the protocol is ended, and the
// door shuts down as after any lost carrier, the failed transfer leaving the pointers alone and
// importing nothing.
void DoorTransferTest::HangUpDuring(bool upload) {
  if (upload) {
    WriteText(caller_dir_ + "HARBOR.MSG", PacketBytes(300000, false));
    ASSERT_EQ(RunProgram("/usr/bin/zip", {"-q", "-0", "HARBOR.REP", "HARBOR.MSG"},
                         {"PATH=/usr/bin:/bin"}, caller_dir_, root_.File("zip.out"))
                  .exit_code,
              0);
  }
  const std::vector<uint8_t> exit_info = ReadBytes(ra_ + "ExitInfo.Bbs");
  const size_t headers = BaseHeaders(msgbase_).size();
  const std::string received = ra_ + "TEMP/1976.JOL/HARBOR.REP";
  std::unique_ptr<RemoteCaller> caller = CallOnPty();
  if (upload) {
    ASSERT_TRUE(caller->Until(kMenuPrompt));
    caller->Type("U");
  } else {
    Download(*caller);
  }
  ASSERT_TRUE(
      caller->Until(upload ? "Ready to receive: HARBOR.REP\r\n" : "Ready to send: HARBOR.QWK\r\n"));
  const int code =
      upload ? caller->Transfer("sz", {"HARBOR.REP"}, caller_dir_,
                                [&](CallerProgram&, size_t) {
                                  return fs::exists(received) && fs::file_size(received) > 0;
                                })
             : caller->Transfer("rz", {}, caller_dir_,
                                [](CallerProgram&, size_t to_rz) { return to_rz > 4000; });
  EXPECT_EQ(code, -1) << "the transfer ended before the hang-up";
  EXPECT_EQ(EndCall(*caller), 0) << ReadText(root_.File("screen.txt"));
  // An upload leaves ErrorFlag alone, so its pointers (unmoved) are written back.
  EXPECT_EQ(LastReadWritten(), upload);
  EXPECT_EQ(ReadBytes(msgbase_ + "LastRead.Bbs"), last_read_);
  EXPECT_EQ(ReadBytes(ra_ + "ExitInfo.Bbs").size(), exit_info.size()) << "written back";
  EXPECT_TRUE(fs::is_empty(ra_ + "TEMP"));
  EXPECT_EQ(BaseHeaders(msgbase_).size(), headers);
}

TEST_F(DoorTransferTest, ACallerWhoHangsUpDuringADownloadEndsTheCallNormally) {
  HangUpDuring(false);
}

TEST_F(DoorTransferTest, ACallerWhoHangsUpDuringAnUploadEndsTheCallNormally) {
  HangUpDuring(true);
}

}  // namespace
}  // namespace jolto::testing
