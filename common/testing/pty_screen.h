// A program on a pseudo-terminal, seen through a terminal emulator: the test types keys and
// clicks as a terminal would send them, in the modes the program asked for (application cursor
// keys, the mouse protocol it switched on), and reads the screen the program drew: the text of
// rows, the attributes of cells, the cursor and the bells.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jolto::testing {

// Long enough for a loaded machine; a wait ends as soon as its condition holds.
inline constexpr int kPtyWaitMs = 30000;

struct PtyCell {
  char32_t ch = U' ';
  int fg = -1;  // palette index; -1 the terminal's default colour, -2 a colour given as RGB
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  // The same attributes, whatever the character: a current item that stands out, or not.
  bool SameLook(const PtyCell& other) const {
    return fg == other.fg && bg == other.bg && bold == other.bold && blink == other.blink &&
           reverse == other.reverse;
  }
};

struct PtyOptions {
  std::string dir;  // working directory; empty: the test's own
  // The program's standard input, output and error: the terminal itself, or (false) /dev/null
  // in and out_path (or /dev/null) out, so that the terminal is its controlling terminal only.
  bool stdio_on_pty = true;
  std::string out_path;
  // False: the program runs in a session of its own without any controlling terminal.
  bool controlling_terminal = true;
};

class PtyScreen {
 public:
  explicit PtyScreen(int rows = 25, int columns = 80);
  // Kills the program if it still runs.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Makes the pseudo-terminal without starting anything on it, so that its slave can be named
  // to a program (or opened by the test itself) as the caller's line; Start opens it when this
  // was not called.
  bool OpenPty();
  // The slave's path, once the pseudo-terminal is made.
  const std::string& SlavePath() const { return slave_path_; }
  // The caller hangs up: the master is closed, and the slave side sees the hang-up.
  void HangUp();

  // Starts program with args and exactly the given environment ("NAME=value") on the slave
  // side, sized rows x columns.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, const PtyOptions& options = {});
  // Runs body in a child process on the terminal, which is its controlling terminal and its
  // standard input, output and error, with the variables given ("NAME=value") set over the
  // test's own environment; what body returns is the exit code (112 when it throws).
  bool Fork(const std::function<int()>& body, const std::vector<std::string>& environment);

  // A terminal that takes each byte it is sent for a character of its own (as one in code page
  // 437 does), rather than reading UTF-8; and one that answers no question the program asks it
  // (where its cursor is). UTF-8 and answers by default; a change of the first clears the
  // screen.
  void SetUtf8(bool on);
  void SetAnswers(bool on) { answers_ = on; }

  // Bytes typed on the terminal, as they are, for keys the emulator has no name for (Ctrl-J,
  // Ctrl-K D).
  void Send(std::string_view bytes);
  // A key or a character with modifiers, in the bytes the terminal sends for it in its
  // current modes (application cursor keys and the like).
  void PressKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  void TypeChar(char32_t ch, VTermModifier mod = VTERM_MOD_NONE);
  // Each character of the UTF-8 text, as typed on the keyboard.
  void Type(std::string_view utf8);
  // A press and release of the button (1 left, 3 right, 4 and 5 the wheel) at the cell given.
  void Click(int row, int column, int button = 1);

  // Reads the program's output until done() holds or the time is up; what has already arrived
  // is drawn before done() is looked at.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = kPtyWaitMs);
  // Until some row shows the text.
  bool WaitForText(std::string_view utf8, int timeout_ms = kPtyWaitMs);
  // Waits for the program to end, reading its output meanwhile: its exit code, or -1 when it
  // did not exit normally or in time.
  int WaitExit(int timeout_ms = kPtyWaitMs);

  // Rows and columns 1-based; text in UTF-8, empty cells as blanks. A row keeps its trailing
  // blanks.
  std::string Row(int row) const;
  // The characters of count cells from the column given.
  std::string Span(int row, int column, int count) const;
  // All rows, trailing blanks removed, each ended by "\n".
  std::string Text() const;
  // Some row shows the text.
  bool Contains(std::string_view utf8) const;
  PtyCell Cell(int row, int column) const;
  // The cursor, 1-based.
  int CursorRow() const;
  int CursorColumn() const;
  // Bells the program rang so far.
  int Bells() const { return bells_; }

  pid_t pid() const { return pid_; }
  // Everything the program wrote to the terminal.
  const std::string& received() const { return received_; }

 private:
  // Forks a child whose session and terminal are set up as options say; the child then runs
  // become, which must not return.
  bool Launch(const PtyOptions& options, const std::function<void()>& become);
  static void Output(const char* bytes, size_t len, void* self);
  static int OnBell(void* self);
  void SendAnswer();
  // Takes in what the program wrote within timeout_ms; false once the terminal is closed.
  bool Pump(int timeout_ms);
  // Whether the program has ended (and been waited for).
  bool Reaped();
  // Hands the program's bytes to the emulator, with the cursor save and restore of ANSI
  // terminals (CSI s, CSI u), which the emulator does not know, as the DEC ones it does.
  void Draw(std::string_view bytes);

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int master_ = -1;
  std::string slave_path_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int exit_code_ = -1;
  int bells_ = 0;
  bool answers_ = true;
  std::string received_;
  std::string undrawn_;  // the start of a sequence the next read completes
  std::string answer_;   // the emulator's bytes for the program, not yet sent
};

}  // namespace jolto::testing
