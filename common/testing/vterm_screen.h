// A program on a pseudo-terminal, its output fed to a terminal emulator whose screen the test
// reads: the text of rows, the attributes of cells, the cursor and the bells. Keys and mouse
// clicks go through the emulator, so they arrive in the form the program asked the terminal for
// (cursor keys in application mode, the mouse protocol it switched on).
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jolto::testing {

struct ScreenSize {
  int rows = 25;
  int cols = 80;
};

struct ScreenCell {
  std::string text;  // the character in UTF-8; " " for an empty cell
  bool bold = false;
  bool reverse = false;
  int fg = -1;  // palette index, -1 for the terminal's default colour
  int bg = -1;

  bool SameLook(const ScreenCell& other) const {
    return bold == other.bold && reverse == other.reverse && fg == other.fg && bg == other.bg;
  }
};

// Generous enough for a loaded machine; a wait that succeeds returns as soon as it can.
inline constexpr int kScreenDeadlineMs = 30000;

class VtermScreen {
 public:
  // Starts program with args in dir, with exactly the environment given ("NAME=value"); its
  // standard input, output and error are the terminal, which is its controlling terminal.
  static std::unique_ptr<VtermScreen> Start(const std::string& program,
                                            const std::vector<std::string>& args,
                                            const std::vector<std::string>& environment,
                                            const std::string& dir, ScreenSize size = {});
  // Runs body in a child process on the terminal, with the variables given set over the test's
  // own environment; what body returns is the exit code.
  static std::unique_ptr<VtermScreen> Fork(const std::function<int()>& body,
                                           const std::vector<std::string>& environment,
                                           ScreenSize size = {});

  // Ends a program still running.
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as they stand, for keys the emulator has no name for (Ctrl-J, Ctrl-K D).
  void Write(std::string_view bytes);
  void Key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  // Each character as typed on the keyboard.
  void Type(std::string_view utf8);
  // A press and release of the button (1 left, 3 right, 4 and 5 the wheel) at the row and column
  // counted from 1.
  void Click(int row, int col, int button = 1);

  // Closes the terminal's far end, as a line that drops does; the program sees a hang-up.
  void HangUp();

  // Reads the program's output until the condition holds or the deadline passes.
  bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = kScreenDeadlineMs);
  // Some row shows the text.
  bool WaitForText(std::string_view text, int timeout_ms = kScreenDeadlineMs);
  // The exit code once the program has ended and its last output is read; -1 when it did not
  // exit normally or not before the deadline (it is then killed).
  int WaitExit(int timeout_ms = kScreenDeadlineMs);

  // Rows and columns count from 1. A row's text keeps its trailing blanks.
  std::string Row(int row) const;
  // The characters of count cells from the column given.
  std::string Span(int row, int col, int count) const;
  // Every row with its trailing blanks removed, one per line.
  std::string Text() const;
  bool Contains(std::string_view text) const;
  ScreenCell Cell(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursor_visible_; }
  int Bells() const { return bells_; }
  pid_t pid() const { return pid_; }

 private:
  VtermScreen(int master, pid_t pid, ScreenSize size);
  // Reads whatever output arrives within timeout_ms; false once the terminal is closed.
  bool Pump(int timeout_ms);
  // Notes the exit status once the child has ended.
  void Reap();

  static void Output(const char* bytes, size_t len, void* user);
  static int OnBell(void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  bool closed_ = false;
  ScreenSize size_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int bells_ = 0;
  bool cursor_visible_ = true;
};

}  // namespace jolto::testing
