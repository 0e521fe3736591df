// Drawing the local screen with ncurses, and reading the sysop's keys from the same terminal.
#include "door/console/terminal_view.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "common/cp437.h"
#include "common/key_sequence.h"
#include "door/console/terminal_type.h"

// After the standard headers: ncurses's macros (move, clear, timeout ...) stay in this file.
#include <curses.h>

namespace jolto {
namespace {

// Long enough for the rest of a key's sequence to arrive over a slow link, short enough that
// a lone Esc does not feel late.
constexpr int kEscDelayMs = 100;

// Scan codes of the PC's extended keys for the keys ncurses decodes.
uint8_t ScanCode(unsigned key) {
  for (unsigned n = 1; n <= 10; ++n) {
    if (key == static_cast<unsigned>(KEY_F(n))) return static_cast<uint8_t>(58 + n);
  }
  switch (key) {
    case KEY_F(11):
      return 133;
    case KEY_F(12):
      return 134;
    case KEY_HOME:
      return 71;
    case KEY_UP:
      return 72;
    case KEY_PPAGE:
      return 73;
    case KEY_LEFT:
      return 75;
    case KEY_RIGHT:
      return 77;
    case KEY_END:
      return 79;
    case KEY_DOWN:
      return 80;
    case KEY_NPAGE:
      return 81;
    case KEY_IC:
      return 82;
    case KEY_DC:
      return 83;
    default:
      return 0;
  }
}

// Alt with a letter: the scan code of the letter's key on the PC keyboard.
uint8_t AltScanCode(unsigned ch) {
  static constexpr struct {
    std::string_view keys;
    uint8_t first;
  } kRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  for (const auto& row : kRows) {
    size_t at = row.keys.find(static_cast<char>(ch));
    if (ch < 128 && at != std::string_view::npos) return static_cast<uint8_t>(row.first + at);
  }
  return 0;
}

// What to draw where the locale's character set has no such character: the terminal's line
// drawing set, or the nearest plain character.
chtype Fallback(uint8_t c) {
  const Cp437Fallback fallback = Cp437Narrow(c);
  return fallback.line_drawing ? NCURSES_ACS(fallback.ch) : static_cast<unsigned char>(fallback.ch);
}

}  // namespace

Status TerminalView::Open(const std::vector<int>& caller_fds, std::unique_ptr<TerminalView>* view) {
  view->reset();
  auto fail = [](int fd, int code, std::string reason) {
    if (fd >= 0) ::close(fd);
    return Status(code, std::move(reason));
  };
  auto failed = [&fail](int fd, const std::string& what) {
    const int err = errno;
    return fail(fd, DosErrorFromErrno(err), what + std::strerror(err));
  };
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(-1, "no terminal: ");
  if (::isatty(fd) == 0) return fail(fd, kDosAccessDenied, "/dev/tty is not a terminal");
  // /dev/tty names no device of its own, so a descriptor of the caller's line is known as this
  // terminal by being the controlling terminal of the door's session too.
  const pid_t session = ::getsid(0);
  for (int caller : caller_fds) {
    if (::isatty(caller) != 0 && ::tcgetsid(caller) == session) {
      return fail(fd, kDosAccessDenied, "the terminal is the caller's line");
    }
  }
  // Drawing from the background would stop the door (SIGTTOU) at its first change of modes.
  if (::tcgetpgrp(fd) != ::getpgrp()) {
    return fail(fd, kDosAccessDenied, "the door runs in the terminal's background");
  }
  if (Status known = TerminalTypeKnown(fd); !known.ok()) {
    return fail(fd, known.code(), "no terminal: " + known.message());
  }
  int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (in_fd < 0) return failed(fd, "no terminal: ");
  FILE* out = ::fdopen(fd, "w");
  FILE* in = ::fdopen(in_fd, "r");
  if (out == nullptr || in == nullptr) {
    if (out == nullptr) {
      ::close(fd);
    } else {
      ::fclose(out);
    }
    if (in == nullptr) {
      ::close(in_fd);
    } else {
      ::fclose(in);
    }
    return fail(-1, kDosNotEnoughMemory, "no terminal: cannot open a stream on it");
  }
  SCREEN* screen = newterm(nullptr, out, in);
  if (screen == nullptr) {
    ::fclose(out);
    ::fclose(in);
    return fail(-1, kDosNotEnoughMemory, "no terminal: ncurses cannot start on it");
  }
  view->reset(new TerminalView(out, in, screen));
  (*view)->Setup();
  return Status::Ok();
}

TerminalView::TerminalView(FILE* out, FILE* in, ::screen* screen)
    : in_fd_(::fileno(in)), out_(out), in_(in), screen_(screen) {}

TerminalView::~TerminalView() {
  set_term(screen_);
  if (!suspended_) endwin();
  delscreen(screen_);
  ::fclose(out_);
  ::fclose(in_);
}

void TerminalView::Setup() {
  set_term(screen_);
  // Keys are keys: ^C, ^Z and ^S reach the door instead of stopping or freezing it.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  curs_set(1);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
      colours_ = ColourMode::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
      colours_ = ColourMode::kEight;
      pair_zero_is_grey_ = COLOR_PAIRS == 8 * 8;
    }
  }
  if (colours_ != ColourMode::kMono) {
    const int foregrounds = colours_ == ColourMode::kSixteen ? 16 : 8;
    if (pair_zero_is_grey_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const short pair = Pair(static_cast<uint8_t>(bg << 4 | fg));
        if (pair != 0) {
          init_pair(pair, static_cast<short>(AnsiColour(fg)), static_cast<short>(AnsiColour(bg)));
        }
      }
    }
  }

  // A glyph is drawn as itself only where the locale can say it in one column.
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<wchar_t>(Cp437Glyph(static_cast<uint8_t>(c)));
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    drawable_[static_cast<size_t>(c)] =
        std::wcrtomb(bytes, u, &state) != static_cast<size_t>(-1) && ::wcwidth(u) == 1;
  }
}

short TerminalView::Pair(uint8_t attr) const {
  const int fg = colours_ == ColourMode::kSixteen ? attr & 0x0F : attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  const int index = bg * (colours_ == ColourMode::kSixteen ? 16 : 8) + fg;
  if (!pair_zero_is_grey_) return static_cast<short>(index + 1);
  // Pair 0 is light grey on black, so the pair that grey on black would take serves black on
  // black.
  if (index == 7) return 0;
  return static_cast<short>(index == 0 ? 7 : index);
}

void TerminalView::DrawCell(int row, int column, Cell cell) {
  attr_t attrs = A_NORMAL;
  if ((cell.attr & 0x80) != 0) attrs |= A_BLINK;
  if (colours_ != ColourMode::kSixteen && (cell.attr & 0x08) != 0) attrs |= A_BOLD;
  if (colours_ == ColourMode::kMono && (cell.attr & 0x70) != 0) attrs |= A_REVERSE;
  const short pair = colours_ == ColourMode::kMono ? 0 : Pair(cell.attr);
  if (drawable_[cell.ch]) {
    const wchar_t text[2] = {static_cast<wchar_t>(Cp437Glyph(cell.ch)), L'\0'};
    cchar_t wide;
    setcchar(&wide, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &wide);
  } else {
    mvwaddch(stdscr, row, column, Fallback(cell.ch) | attrs | COLOR_PAIR(pair));
  }
}

void TerminalView::Present(const VirtualScreen& screen) {
  if (suspended_) return;
  if (!full_redraw_ && screen.Version() == drawn_version_) return;
  set_term(screen_);
  if (full_redraw_) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  // A larger terminal shows the screen at its top left; a smaller one what fits.
  const int rows = std::min(kScreenRows, LINES);
  const int columns = std::min(kScreenColumns, COLS);
  for (int row = 1; row <= rows; ++row) {
    uint64_t& drawn = drawn_rows_[static_cast<size_t>(row - 1)];
    if (!full_redraw_ && drawn == screen.RowVersion(row)) continue;
    for (int column = 1; column <= columns; ++column) {
      DrawCell(row - 1, column - 1, screen.At(column, row));
    }
    drawn = screen.RowVersion(row);
  }
  wmove(stdscr, std::min(screen.CursorRow(), rows) - 1,
        std::min(screen.CursorColumn(), columns) - 1);
  if (screen.Bells() != drawn_bells_) beep();
  drawn_bells_ = screen.Bells();
  wrefresh(stdscr);
  drawn_version_ = screen.Version();
  full_redraw_ = false;
}

int TerminalView::Rows() {
  set_term(screen_);
  return LINES;
}

void TerminalView::MapKey(int result, unsigned key, std::deque<LocalKey>* keys) {
  if (result == KEY_CODE_YES) {
    if (key == KEY_BACKSPACE) {
      keys->push_back({8, 0});
    } else if (key == KEY_ENTER) {
      keys->push_back({13, 0});
    } else if (uint8_t scan = ScanCode(key); scan != 0) {
      keys->push_back({0, scan});
    }
    return;
  }
  if (key == 127 || key == 8) {
    keys->push_back({8, 0});
  } else if (key == '\n' || key == '\r') {
    keys->push_back({13, 0});
  } else if (auto c = Cp437FromUnicode(static_cast<char32_t>(key)); c.has_value()) {
    keys->push_back({*c, 0});
  }
}

void TerminalView::ReadKeys(std::deque<LocalKey>* keys) {
  if (suspended_) return;
  set_term(screen_);
  for (;;) {
    wint_t key = 0;
    int result = wget_wch(stdscr, &key);
    if (result == ERR) return;
    if (result == KEY_CODE_YES && key == KEY_RESIZE) {
      full_redraw_ = true;
      continue;
    }
    if (result == OK && key == 27) {
      // Terminals send Alt with a key as ESC and the key; an ESC with nothing after it within
      // the escape delay is the Esc key. ESC [ or ESC O and more is a key's sequence that
      // ncurses did not decode, the terminal's type not describing it (tmux under TERM=xterm
      // sends Home as ESC [ 1 ~): no key of the PC's, and never an Esc. ESC O alone is Alt-O.
      wint_t next = 0;
      int next_result = wget_wch(stdscr, &next);
      if (next_result == OK && StartsKeySequence(static_cast<char32_t>(next)) &&
          (SkipKeySequence() || next == '[')) {
        continue;
      }
      uint8_t alt = next_result == OK ? AltScanCode(next) : 0;
      if (alt != 0) {
        keys->push_back({0, alt});
        continue;
      }
      keys->push_back({27, 0});
      if (next_result == ERR) return;
      result = next_result;
      key = next;
      if (result == KEY_CODE_YES && key == KEY_RESIZE) {
        full_redraw_ = true;
        continue;
      }
    }
    MapKey(result, key, keys);
  }
}

bool TerminalView::SkipKeySequence() {
  // The rest may still be on its way over a slow link: each byte gets the escape delay.
  wtimeout(stdscr, kEscDelayMs);
  bool any = false;
  wint_t c = 0;
  int result = ERR;
  while ((result = wget_wch(stdscr, &c)) == OK && InsideKeySequence(static_cast<char32_t>(c))) {
    any = true;
  }
  if (result == OK && EndsKeySequence(static_cast<char32_t>(c))) {
    any = true;
  } else if (result == OK) {
    unget_wch(static_cast<wchar_t>(c));
  } else if (result == KEY_CODE_YES) {
    ungetch(static_cast<int>(c));
  }
  nodelay(stdscr, TRUE);
  return any;
}

void TerminalView::Suspend() {
  if (suspended_) return;
  set_term(screen_);
  endwin();
  suspended_ = true;
}

void TerminalView::Resume(const VirtualScreen& screen) {
  if (!suspended_) return;
  // A shell with job control makes its own process group the terminal's foreground and may
  // leave it so; drawing from the background would stop the door (SIGTTOU) at ncurses's first
  // change of modes. Taking the terminal back must not stop it either, hence the signal blocked.
  if (::tcgetpgrp(in_fd_) != ::getpgrp()) {
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old);
    ::tcsetpgrp(in_fd_, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  suspended_ = false;
  full_redraw_ = true;
  Present(screen);
}

}  // namespace jolto
