// The pseudo-terminal and the emulator behind PtyScreen.
#include "common/testing/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "common/testing/program.h"

namespace jolto::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would take a negative timeout as no limit. Callers read 0 as time up.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Encodes one code point in 1 to 4 bytes, six bits in each byte after the lead. U+2550 becomes E2
// 95 90.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Expects well-formed UTF-8. The lead byte gives the number of bytes to follow, and the mask keeps
// its payload bits: E2 has 2 to follow, so 0x3F >> 2 leaves 2, and 95 and 90 then bring it to
// U+2550.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
    size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

// Gives -1 for the default colour and -2 for one given as RGB. The default is tested first because
// a default colour also carries an indexed or RGB value of its own.
int PaletteIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

}  // namespace

// The callbacks are set before any input is fed. The emulator keeps the pointer to callbacks_, not
// a copy, so the struct is a member and must live as long as vt_.
PtyScreen::PtyScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreen::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.bell = &PtyScreen::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// A child still running is killed and reaped here, so neither a process nor a zombie outlives the
// object.
PtyScreen::~PtyScreen() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

// Returns at once when a master is already open, so a caller may open the terminal before Launch
// does. The window size is set before any program starts, so its first query finds the right one.
// The master is made non-blocking because Pump reads until nothing is left and Send relies on
// EAGAIN to notice a full terminal.
bool PtyScreen::OpenPty() {
  if (master_ >= 0) return true;
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
  char slave[128];
  if (::ptsname_r(master_, slave, sizeof slave) != 0) return false;
  slave_path_ = slave;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return false;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyScreen::SetUtf8(bool on) {
  vterm_set_utf8(vt_, on ? 1 : 0);
  // The emulator takes the change at a reset.
  vterm_screen_reset(screen_, 1);
}

// Closing the master hangs up the terminal for the program. With master_ at -1, Send does nothing
// and Pump returns false, while WaitExit can still collect the exit code.
void PtyScreen::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyScreen::Start(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, const PtyOptions& options) {
  // Built before the fork, so the child only has to close descriptors and call execve.
  const ExecArgs exec(program, args, environment);
  return Launch(options, [&] {
    ::closefrom(3);
    exec.Exec();
  });
}

// Runs body in a copy of the test process, with environment added to the inherited variables,
// where Start replaces them all. An exception from body ends the child with 112. stdio is flushed
// by hand because _exit does not do it.
bool PtyScreen::Fork(const std::function<int()>& body,
                     const std::vector<std::string>& environment) {
  return Launch({}, [&] {
    for (const std::string& e : environment) {
      // Splits at the first equals sign, so A=b=c sets A to b=c; an entry without one sets an
      // empty value.
      const size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), eq == std::string::npos ? "" : e.c_str() + eq + 1, 1);
    }
    int code = 112;
    try {
      code = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    ::_exit(code);
  });
}

// Returns true once the fork succeeded. Failures in the child's own setup show only later, as exit
// code 127 from WaitExit. become is expected not to return.
bool PtyScreen::Launch(const PtyOptions& options, const std::function<void()>& become) {
  if (!OpenPty()) return false;
  // Opened before the fork, so the program holds the slave from its first moment on and an
  // early read of the master never mistakes the gap for a closed terminal.
  int tty = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (tty < 0) return false;
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(tty);
    return false;
  }
  if (pid_ == 0) {
    // The master is the test's alone: a child that kept it would never see a hang-up.
    ::close(master_);
    // A new session whose controlling terminal is the slave, this process in its foreground.
    if (::setsid() < 0) ::_exit(127);
    if (options.controlling_terminal && ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(127);
    int in = tty;
    int out = tty;
    // Without stdio on the terminal, the program reaches it only by opening it, for instance as
    // its controlling terminal.
    if (!options.stdio_on_pty) {
      in = ::open("/dev/null", O_RDONLY);
      out = options.out_path.empty()
                ? ::open("/dev/null", O_WRONLY)
                : ::open(options.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(127);
    }
    // A tty numbered 0 to 2 is itself one of the standard descriptors by now and has to stay open.
    if (tty > 2) ::close(tty);
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(127);
    become();
    ::_exit(127);
  }
  ::close(tty);
  return true;
}

void PtyScreen::Output(const char* bytes, size_t len, void* self) {
  // Kept until the emulator is done: writing may have to read, which feeds the emulator again.
  static_cast<PtyScreen*>(self)->answer_.append(bytes, len);
}

int PtyScreen::OnBell(void* self) {
  ++static_cast<PtyScreen*>(self)->bells_;
  return 1;
}

// answer_ is emptied before sending because Send may call Pump, which can gather new answers and
// come back here. The swap keeps the same bytes from going out twice.
void PtyScreen::SendAnswer() {
  std::string answer;
  answer.swap(answer_);
  Send(answer);
}

// Loops over partial writes. Once the terminal is hung up or a write fails for good, the rest is
// dropped silently, and the caller learns of it from the screen or the exit.
void PtyScreen::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The program is slow to read: take in its output so that neither side stalls.
      Pump(10);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The emulator turns the key into bytes according to the modes the program has set, such as
// application cursor keys, and hands them to Output. Nothing reaches the program until SendAnswer.
void PtyScreen::PressKey(VTermKey key, VTermModifier mod) {
  vterm_keyboard_key(vt_, key, mod);
  SendAnswer();
}

void PtyScreen::TypeChar(char32_t ch, VTermModifier mod) {
  vterm_keyboard_unichar(vt_, static_cast<uint32_t>(ch), mod);
  SendAnswer();
}

void PtyScreen::Type(std::string_view utf8) {
  for (char32_t c : CodePoints(utf8)) TypeChar(c);
}

// Rows and columns count from 1 here and from 0 in the emulator. It produces bytes only if the
// program has turned mouse reporting on.
void PtyScreen::Click(int row, int column, int button) {
  vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
  SendAnswer();
}

// Collects the exit status at most once and remembers it: after reaping, the pid may belong to
// another process, so neither this method nor the destructor may use it again.
bool PtyScreen::Reaped() {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  reaped_ = true;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

void PtyScreen::Draw(std::string_view bytes) {
  std::string text = undrawn_;
  text.append(bytes);
  undrawn_.clear();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out += text[i];
    } else if (i + 1 == text.size() || (text[i + 1] == '[' && i + 2 == text.size())) {
      undrawn_ = text.substr(i);
      break;
    } else if (text.compare(i, 3, "\x1b[s") == 0 || text.compare(i, 3, "\x1b[u") == 0) {
      out += text[i + 2] == 's' ? "\x1b"
                                  "7"
                                : "\x1b"
                                  "8";
      i += 2;
    } else {
      out += text[i];
    }
  }
  vterm_input_write(vt_, out.data(), out.size());
  // All the emulator says while it draws is an answer to the program.
  if (!answers_) answer_.clear();
}

// Waits up to timeout_ms for output, then takes in all that is there. False means nothing more can
// come; a timeout or an interrupted poll is still true, so callers must check their own deadline.
bool PtyScreen::Pump(int timeout_ms) {
  if (master_ < 0) return false;
  struct pollfd p {};
  p.fd = master_;
  p.events = POLLIN;
  int ready = ::poll(&p, 1, timeout_ms);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      // The raw bytes are kept as they came, before Draw rewrites any of them.
      received_.append(buf, static_cast<size_t>(n));
      Draw(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EIO) {
      // No slave descriptor is open: for good once the program has ended, for a moment while
      // it is between closing one and opening another (its controlling terminal, say).
      if (Reaped()) return false;
      struct pollfd none {};
      ::poll(&none, 0, timeout_ms < 10 ? timeout_ms : 10);
    }
    break;
  }
  // What the emulator answers to the program's queries.
  if (!answer_.empty()) SendAnswer();
  return true;
}

// The condition is tested before the deadline, so output taken in by the last Pump still counts.
bool PtyScreen::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // What has already arrived first, so that a condition is never judged on a screen that is
  // behind the program.
  bool open = Pump(0);
  for (;;) {
    if (done()) return true;
    int left = RemainingMs(deadline);
    if (left == 0 || !open) {
      // Out of time, or nothing more can come: the screen is what it is.
      return false;
    }
    // Slices of at most 100 ms let a condition that does not depend on output, such as a file
    // appearing, be noticed too.
    open = Pump(left < 100 ? left : 100);
  }
}

bool PtyScreen::WaitForText(std::string_view utf8, int timeout_ms) {
  return WaitFor([&] { return Contains(utf8); }, timeout_ms);
}

// Gives -1 both when time runs out and when a signal ended the program. A timeout doesn't kill it;
// that is left to the destructor.
int PtyScreen::WaitExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The program may be waiting to write: keep reading while it ends.
  while (!Reaped()) {
    int left = RemainingMs(deadline);
    if (left == 0) return -1;
    if (!Pump(left < 20 ? left : 20)) {
      // Hung up, or nothing more to read: only the exit is still to come.
      struct pollfd none {};
      ::poll(&none, 0, left < 20 ? left : 20);
    }
  }
  // Output written just before the exit may still be in the terminal, so the screen is brought up
  // to date.
  Pump(0);
  return exit_code_;
}

std::string PtyScreen::Row(int row) const {
  return Span(row, 1, columns_);
}

// Clipped at the right edge. Each cell adds one character, so a wide character is followed by a
// space for its right half.
std::string PtyScreen::Span(int row, int column, int count) const {
  std::string text;
  for (int c = column; c < column + count && c <= columns_; ++c) AppendUtf8(Cell(row, c).ch, &text);
  return text;
}

std::string PtyScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string r = Row(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and only the line end remains.
    r.erase(r.find_last_not_of(' ') + 1);
    text += r + "\n";
  }
  return text;
}

// Looks within single rows, so text that wraps onto the next row is not found.
bool PtyScreen::Contains(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (Row(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

// Takes positions from 1. Only the first code point of a cell is kept, so combining marks are left
// out.
PtyCell PtyScreen::Cell(int row, int column) const {
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &cell);
  PtyCell out;
  // Empty, or the right half of a wide character.
  const bool blank = cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1);
  out.ch = blank ? U' ' : static_cast<char32_t>(cell.chars[0]);
  out.fg = PaletteIndex(cell.fg, true);
  out.bg = PaletteIndex(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

// Counts from 1, as Cell does, while the emulator counts from 0.
int PtyScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace jolto::testing
