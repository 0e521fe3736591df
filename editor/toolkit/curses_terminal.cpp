// ncurses behind the toolkit's Terminal: colour pairs for PC attributes, code page 437 glyphs,
// and keys turned into the toolkit's keys, control-key alternates and Ctrl-K and Ctrl-Q
// prefixes included.
#include "editor/toolkit/curses_terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "common/cp437.h"
#include "common/key_sequence.h"

namespace jolto::tk {

namespace {

// How long the bytes after an ESC may take to arrive and still be one key with it.
constexpr int kEscDelayMs = 100;

constexpr int Ctrl(char c) {
  return c & 0x1F;
}

class CursesTerminal : public Terminal {
 public:
  CursesTerminal() {
    std::setlocale(LC_CTYPE, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) throw TerminalError("cannot use this terminal");
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(kEscDelayMs);
    mousemask(BUTTON1_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    colors_ = has_colors() && start_color() == OK;
    bright_colors_ = colors_ && COLORS >= 16;
    clear();
  }

  ~CursesTerminal() override {
    endwin();
    delscreen(screen_);
  }

  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void Put(int row, int col, std::string_view cp437, uint8_t attr) override {
    if (row < 1 || row > kScreenRows) return;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    Style(attr, &attrs, &pair);
    for (size_t i = 0; i < cp437.size(); ++i) {
      int c = col + static_cast<int>(i);
      if (c < 1 || c > kScreenCols) continue;
      auto byte = static_cast<uint8_t>(cp437[i]);
      if (unicode_) {
        wchar_t wide[2] = {static_cast<wchar_t>(Cp437Glyph(byte)), L'\0'};
        cchar_t cell;
        setcchar(&cell, wide, attrs, pair, nullptr);
        mvadd_wch(row - 1, c - 1, &cell);
      } else {
        mvaddch(row - 1, c - 1, Narrow(byte) | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
      }
    }
  }

  void SetCursor(int row, int col, CursorShape shape) override {
    cursor_row_ = row;
    cursor_col_ = col;
    shape_ = shape;
  }

  void Beep() override { beep(); }

  Key ReadKey() override {
    move(cursor_row_ - 1, cursor_col_ - 1);
    curs_set(shape_ == CursorShape::kHidden ? 0 : shape_ == CursorShape::kInsert ? 1 : 2);
    refresh();
    for (;;) {
      if (!pending_.empty()) {
        Key key = pending_.front();
        pending_.pop_front();
        return key;
      }
      std::optional<Key> key = Next();
      if (key) return *key;
    }
  }

 private:
  // One key; nothing for a mouse report, which goes to pending_, or for a resize, after which
  // the screen is shown again.
  std::optional<Key> Next() {
    wint_t c = 0;
    int kind = Read(&c);
    if (kind == KEY_CODE_YES) return FunctionKey(static_cast<int>(c));
    switch (c) {
      case '\r':
        return Key{KeyCode::kEnter};
      case '\n':
        // Ctrl-J: what a PC gave for Ctrl-Enter, and what many terminals send for it.
        return Key{KeyCode::kCtrlEnter};
      case '\t':
        return Key{KeyCode::kTab};
      case 27:
        return Escape();
      case 8:
      case 127:
        return Key{KeyCode::kBackspace};
      case Ctrl('E'):
      case Ctrl('W'):
        return Key{KeyCode::kUp};
      case Ctrl('X'):
      case Ctrl('Z'):
        return Key{KeyCode::kDown};
      case Ctrl('S'):
        return Key{KeyCode::kLeft};
      case Ctrl('D'):
        return Key{KeyCode::kRight};
      case Ctrl('R'):
        return Key{KeyCode::kPageUp};
      case Ctrl('C'):
        return Key{KeyCode::kPageDown};
      case Ctrl('Y'):
        return Key{KeyCode::kClearField};
      case Ctrl('K'):
        return Prefixed('D', 'Q', KeyCode::kCloseForm, KeyCode::kCloseForm);
      case Ctrl('Q'):
        return Prefixed('R', 'C', KeyCode::kHome, KeyCode::kEnd);
      default:
        break;
    }
    if (c < 32) return Key{KeyCode::kOther};
    std::optional<uint8_t> byte = Cp437FromUnicode(static_cast<char32_t>(c));
    if (!byte) return Key{KeyCode::kUnmappable};
    Key key{KeyCode::kChar};
    key.ch = *byte;
    return key;
  }

  // The next character or key code. A read that fails other than by a signal means the terminal
  // is gone (a hang-up the process outlived): every later read would fail at once as well.
  static int Read(wint_t* c) {
    for (;;) {
      errno = 0;
      int kind = get_wch(c);
      if (kind != ERR) return kind;
      if (errno != EINTR) throw TerminalError("lost the terminal");
    }
  }

  // The next character or key code if one comes within ms; ERR when none does.
  static int ReadWithin(int ms, wint_t* c) {
    timeout(ms);
    int kind = get_wch(c);
    timeout(-1);
    return kind;
  }

  // Hands a character or key code back to be read next.
  static void PutBack(int kind, wint_t c) {
    if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(c));
    } else if (kind == OK) {
      unget_wch(static_cast<wchar_t>(c));
    }
  }

  // ESC alone is the Esc key: ncurses has waited its escape delay for more already, so what
  // came after it within the delay is there to be read now. ESC [ or ESC O is a key's sequence
  // that ncurses did not decode, the terminal's type not describing it (tmux under TERM=xterm
  // sends Home as ESC [ 1 ~): it is read to its end and is no key the toolkit uses. A sequence
  // broken off by another character leaves that character to be read next.
  Key Escape() {
    wint_t c = 0;
    int kind = ReadWithin(0, &c);
    if (kind != OK || !StartsKeySequence(static_cast<char32_t>(c))) {
      PutBack(kind, c);
      return Key{KeyCode::kEscape};
    }
    // The rest may still be on its way over a slow link: each byte gets the escape delay.
    while ((kind = ReadWithin(kEscDelayMs, &c)) == OK &&
           InsideKeySequence(static_cast<char32_t>(c))) {
    }
    if (kind != OK || !EndsKeySequence(static_cast<char32_t>(c))) PutBack(kind, c);
    return Key{KeyCode::kOther};
  }

  // The second key of Ctrl-K or Ctrl-Q, as a letter of either case or with Ctrl held.
  Key Prefixed(char first, char second, KeyCode first_code, KeyCode second_code) {
    wint_t c = 0;
    Read(&c);
    auto is = [c](char letter) {
      return c == static_cast<wint_t>(letter) || c == static_cast<wint_t>(letter + 32) ||
             c == static_cast<wint_t>(Ctrl(letter));
    };
    if (is(first)) return Key{first_code};
    if (is(second)) return Key{second_code};
    return Key{KeyCode::kOther};
  }

  std::optional<Key> FunctionKey(int code) {
    switch (code) {
      case KEY_UP:
        return Key{KeyCode::kUp};
      case KEY_DOWN:
        return Key{KeyCode::kDown};
      case KEY_LEFT:
        return Key{KeyCode::kLeft};
      case KEY_RIGHT:
        return Key{KeyCode::kRight};
      case KEY_PPAGE:
        return Key{KeyCode::kPageUp};
      case KEY_NPAGE:
        return Key{KeyCode::kPageDown};
      case KEY_HOME:
        return Key{KeyCode::kHome};
      case KEY_END:
        return Key{KeyCode::kEnd};
      case KEY_ENTER:
        return Key{KeyCode::kEnter};
      case KEY_BTAB:
        return Key{KeyCode::kShiftTab};
      case KEY_IC:
        return Key{KeyCode::kInsert};
      case KEY_DC:
        return Key{KeyCode::kDelete};
      case KEY_BACKSPACE:
        return Key{KeyCode::kBackspace};
      case KEY_F(1):
        return Key{KeyCode::kHelp};
      case KEY_MOUSE:
        return Mouse();
      case KEY_RESIZE:
        // ncurses has fitted its screen to the new size; show it again whole.
        clearok(curscr, TRUE);
        refresh();
        return std::nullopt;
      default:
        return Key{KeyCode::kOther};
    }
  }

  // Reports that arrive together (clicks in quick succession, a slow line) are all in ncurses'
  // queue by now, and getmouse gives them newest first: they are taken in the order made.
  std::optional<Key> Mouse() {
    std::vector<MEVENT> events;
    MEVENT event;
    while (getmouse(&event) == OK) events.push_back(event);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      Key key{KeyCode::kMouse};
      key.row = it->y + 1;
      key.col = it->x + 1;
      if (it->bstate & BUTTON1_PRESSED) {
        key.button = MouseButton::kLeft;
      } else if (it->bstate & BUTTON3_PRESSED) {
        key.button = MouseButton::kRight;
      } else if (it->bstate & BUTTON4_PRESSED) {
        key.button = MouseButton::kWheelUp;
      } else if (it->bstate & BUTTON5_PRESSED) {
        key.button = MouseButton::kWheelDown;
      } else {
        continue;
      }
      pending_.push_back(key);
    }
    return std::nullopt;
  }

  void Style(uint8_t attr, attr_t* attrs, short* pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    if (!colors_) {
      // Light backgrounds stand out as reverse video, bright letters as bold.
      if (bg != 0) *attrs |= A_REVERSE;
      if (fg >= 8) *attrs |= A_BOLD;
      return;
    }
    auto curses_fg = static_cast<short>(AnsiColour(fg & 7));
    if (fg >= 8) {
      if (bright_colors_) {
        curses_fg = static_cast<short>(curses_fg + 8);
      } else {
        *attrs |= A_BOLD;
      }
    }
    auto key = static_cast<uint8_t>((bg << 4) | (fg & (bright_colors_ ? 0x0F : 0x07)));
    auto found = pairs_.find(key);
    if (found == pairs_.end()) {
      auto next = static_cast<short>(pairs_.size() + 1);
      init_pair(next, curses_fg, static_cast<short>(AnsiColour(bg)));
      found = pairs_.emplace(key, next).first;
    }
    *pair = found->second;
  }

  // Without Unicode: frames, shades and arrows in the terminal's line-drawing set, accented
  // letters without their marks, other characters beyond ASCII as "?".
  static chtype Narrow(uint8_t byte) {
    const Cp437Fallback fallback = Cp437Narrow(byte);
    return fallback.line_drawing ? NCURSES_ACS(fallback.ch)
                                 : static_cast<unsigned char>(fallback.ch);
  }

  SCREEN* screen_ = nullptr;
  bool unicode_ = false;
  bool colors_ = false;
  bool bright_colors_ = false;
  std::map<uint8_t, short> pairs_;
  std::deque<Key> pending_;  // mouse reports not yet handed out
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape shape_ = CursorShape::kHidden;
};

}  // namespace

std::string TerminalProblem() {
  if (isatty(STDIN_FILENO) == 0) return "needs a terminal: standard input is not one";
  if (isatty(STDOUT_FILENO) == 0) return "needs a terminal: standard output is not one";
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    const char* type = std::getenv("TERM");
    return std::string("cannot use this terminal: its type (TERM=") +
           (type != nullptr ? type : "") + ") is not known";
  }
  // (term.h names the terminfo numbers as macros "columns" and "lines".)
  int width = tigetnum("cols");
  int height = tigetnum("lines");
  del_curterm(cur_term);
  if (width < kScreenCols || height < kScreenRows) {
    return "needs a terminal of at least 80 columns and 25 lines; this one has " +
           std::to_string(width) + " columns and " + std::to_string(height) + " lines";
  }
  return {};
}

std::unique_ptr<Terminal> OpenCursesTerminal() {
  return std::make_unique<CursesTerminal>();
}

}  // namespace jolto::tk
