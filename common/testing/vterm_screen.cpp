// The pseudo-terminal, the child on its far side, and the emulator that draws its output.
#include "common/testing/vterm_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace jolto::testing {

namespace {

// Runs a program or a function in a child on the slave side of a pseudo-terminal and keeps the
// picture it draws in libvterm. Pump reads the master and feeds the emulator, while keys, clicks
// and the emulator's own answers go back through Output to the same master. WaitUntil calls Pump
// and Reap, so a test waits first and looks at the screen afterwards. Row, Span, Text and Contains
// all rest on Cell, whose positions count from 1 where libvterm's count from 0.
std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Expects well-formed UTF-8: the lead byte alone decides how many bytes follow, and a sequence cut
// off by the end of the text yields the bits gathered so far.
std::vector<uint32_t> CodePoints(std::string_view utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint32_t>(static_cast<unsigned char>(utf8[i]));
    size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1 and the mask 0x1F,
    // leaving 3; then 3 << 6 | 0x29 gives 0xE9.
    uint32_t c = extra == 0 ? b : b & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

int ColorIndex(const VTermColor& c, bool foreground) {
  // A default colour also carries an index or RGB value in libvterm, so this test has to come
  // first.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// The master side, with the slave's name; the size is set before the child starts, so its first
// look at the terminal sees it.
int OpenMaster(ScreenSize size, std::string* slave_name) {
  // O_CLOEXEC closes the master in the program Start executes, so that the program does not hold
  // its own terminal open.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  *slave_name = ::ptsname(master);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ws.ws_col = static_cast<unsigned short>(size.cols);
  ::ioctl(master, TIOCSWINSZ, &ws);
  return master;
}

// In the child: a session of its own with the slave as controlling terminal and standard
// streams.
void BecomeTerminalChild(const std::string& slave_name) {
  ::setsid();
  int slave = ::open(slave_name.c_str(), O_RDWR);
  // TIOCSCTTY needs a session leader without a terminal, which setsid has just made of the child.
  if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0 || ::dup2(slave, 0) < 0 ||
      ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) {
    ::_exit(127);
  }
  // When the test itself ran with a standard stream closed, slave may already be 0, 1 or 2 and has
  // to stay open.
  if (slave > 2) ::close(slave);
}

}  // namespace

// A program that cannot be run still gives the caller an object: the child ends with exit code
// 127. The program path is used as it is, without a search of PATH, and a relative one is resolved
// after the change to dir.
std::unique_ptr<VtermScreen> VtermScreen::Start(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::string>& environment,
                                                const std::string& dir, ScreenSize size) {
  // words and env_copy own the text that argv and envp point into, so neither may change between
  // here and execve.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = environment;
  std::vector<char*> envp;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string slave_name;
  int master = OpenMaster(size, &slave_name);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    BecomeTerminalChild(slave_name);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return std::unique_ptr<VtermScreen>(new VtermScreen(master, pid, size));
}

std::unique_ptr<VtermScreen> VtermScreen::Fork(const std::function<int()>& body,
                                               const std::vector<std::string>& environment,
                                               ScreenSize size) {
  std::string slave_name;
  int master = OpenMaster(size, &slave_name);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The master is the test's alone: a child holding it too would never see a hang-up.
    ::close(master);
    BecomeTerminalChild(slave_name);
    for (const std::string& e : environment) {
      size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), eq == std::string::npos ? "" : e.c_str() + eq + 1, 1);
    }
    int code = 111;
    // An exception that left this block would unwind into the child's copy of the test program and
    // carry on there.
    try {
      code = body();
    } catch (...) {
      code = 112;
    }
    // _exit skips the flushing of stdio buffers, so what body printed would be lost without this.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return std::unique_ptr<VtermScreen>(new VtermScreen(master, pid, size));
}

// libvterm keeps the addresses of this object and of callbacks_, so the object must stay where it
// is; Start and Fork hand it out by pointer. The callbacks are set before the reset, which reports
// the initial terminal properties through them.
VtermScreen::VtermScreen(int master, pid_t pid, ScreenSize size)
    : master_(master), pid_(pid), size_(size) {
  vt_ = vterm_new(size.rows, size.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermScreen::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.bell = &VtermScreen::OnBell;
  callbacks_.settermprop = &VtermScreen::OnTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // A child already waited for is left alone, because its pid may by now belong to another
  // process.
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

// Loops because a write may take just part of the bytes. On an error other than EINTR the rest is
// dropped, as happens after HangUp, when master_ is -1.
void VtermScreen::Output(const char* bytes, size_t len, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  while (len > 0) {
    ssize_t n = ::write(self->master_, bytes, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<VtermScreen*>(user)->cursor_visible_ = value->boolean != 0;
  }
  return 1;
}

void VtermScreen::Write(std::string_view bytes) {
  Output(bytes.data(), bytes.size(), this);
}

void VtermScreen::Key(VTermKey key, VTermModifier mod) {
  vterm_keyboard_key(vt_, key, mod);
}

void VtermScreen::Type(std::string_view utf8) {
  for (uint32_t c : CodePoints(utf8)) vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
}

// The move comes first because libvterm reports a button at the last mouse position. The program
// receives bytes for it only if it has switched on mouse reporting.
void VtermScreen::Click(int row, int col, int button) {
  vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
}

void VtermScreen::HangUp() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the descriptor a second time, when its number might be in
  // use elsewhere.
  master_ = -1;
  closed_ = true;
}

// True means the terminal is still open, not that something was read: a timeout returns true as
// well. One call takes in at most 4096 bytes.
bool VtermScreen::Pump(int timeout_ms) {
  if (closed_) return false;
  struct pollfd p {
    master_, POLLIN, 0
  };
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready <= 0) return true;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  // EIO: every holder of the slave side is gone.
  closed_ = true;
  return false;
}

bool VtermScreen::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Whatever has already arrived is drawn before the condition is looked at.
    while (!closed_) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 0) <= 0) break;
      Pump(0);
    }
    Reap();
    if (condition()) return true;
    // Looked at after the condition, so even a timeout of 0 gives the condition one chance.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (closed_) {
      // No more output can come; only the exit status may still change.
      ::usleep(2000);
    } else {
      // Returns as soon as output arrives; otherwise the short slice bounds how late the child's
      // exit is noticed.
      Pump(20);
    }
  }
}

void VtermScreen::Reap() {
  if (exited_) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    // A child ended by a signal has no exit code and counts as -1.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
}

bool VtermScreen::WaitForText(std::string_view text, int timeout_ms) {
  return WaitUntil([&] { return Contains(text); }, timeout_ms);
}

int VtermScreen::WaitExit(int timeout_ms) {
  // Both are required: the child may be gone while its last output still waits in the terminal,
  // and closed_ shows that this has been read.
  if (!WaitUntil([this] { return exited_ && closed_; }, timeout_ms)) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Tells Reap and the destructor that this pid has been waited for.
    exited_ = true;
    return -1;
  }
  return exit_code_;
}

std::string VtermScreen::Row(int row) const {
  return Span(row, 1, size_.cols);
}

// count is in cells, not bytes, and is cut at the right edge: from column 79 of 80, a count of 5
// gives two cells.
std::string VtermScreen::Span(int row, int col, int count) const {
  std::string s;
  for (int c = col; c < col + count && c <= size_.cols; ++c) s += Cell(row, c).text;
  return s;
}

std::string VtermScreen::Text() const {
  std::string all;
  for (int row = 1; row <= size_.rows; ++row) {
    std::string r = Row(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
    r.erase(r.find_last_not_of(' ') + 1);
    all += r + "\n";
  }
  return all;
}

// Rows are searched one by one, so text that wraps onto the next row is not found.
bool VtermScreen::Contains(std::string_view text) const {
  for (int row = 1; row <= size_.rows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

ScreenCell VtermScreen::Cell(int row, int col) const {
  VTermScreenCell c{};
  ScreenCell out;
  // A position outside the screen reads as a blank with the default look.
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c) == 0) {
    out.text = " ";
    return out;
  }
  // A cell can hold a base character followed by combining ones, all of which go into its text.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    // This value marks the right half of a wide character; the text stays empty and becomes a
    // blank below.
    if (c.chars[i] == static_cast<uint32_t>(-1)) break;
    out.text += Utf8(c.chars[i]);
  }
  if (out.text.empty()) out.text = " ";
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  out.fg = ColorIndex(c.fg, true);
  out.bg = ColorIndex(c.bg, false);
  return out;
}

int VtermScreen::CursorRow() const {
  VTermPos pos{};
  // The cursor is kept by the emulator's state layer, not its screen layer, and counts from 0.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace jolto::testing
