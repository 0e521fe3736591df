// The local screen drawn on the door's own terminal with ncurses, and the sysop's keys read
// from it. The terminal is the door's controlling terminal, never its standard output, which
// may be the caller's line.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/host/status.h"
#include "door/console/local_key.h"
#include "door/console/virtual_screen.h"

// ncurses's SCREEN, declared here so that its header's macros stay inside the view.
struct screen;

namespace jolto {

class TerminalView {
 public:
  // Opens /dev/tty and starts ncurses on it, for the terminal TERM names. A failure, with the
  // reason in its message, when the door has no terminal of its own: none at all, not a
  // terminal, the same terminal as one of the caller's line descriptors, a process group in the
  // background of it, or a terminal type ncurses does not know. The program sets its locale
  // first (setlocale(LC_CTYPE, "")): the characters are drawn in the locale's character set.
  static Status Open(const std::vector<int>& caller_fds, std::unique_ptr<TerminalView>* view);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Readable when a key may be waiting, for the door's single wait.
  int fd() const { return in_fd_; }
  bool suspended() const { return suspended_; }

  // Brings the terminal up to date with the screen, drawing only the rows that changed.
  void Present(const VirtualScreen& screen);
  // The rows the terminal has now; a resize changes them.
  int Rows();
  // Appends the keys typed so far, without waiting (beyond the moment an ESC needs to tell a
  // lone Esc from an Alt key).
  void ReadKeys(std::deque<LocalKey>* keys);

  // Hands the terminal over (to a shell) and takes it back, drawing the whole screen again.
  void Suspend();
  void Resume(const VirtualScreen& screen);

 private:
  enum class ColourMode { kMono, kEight, kSixteen };

  TerminalView(FILE* out, FILE* in, ::screen* screen);
  void Setup();
  void DrawCell(int row, int column, Cell cell);
  short Pair(uint8_t attr) const;
  void MapKey(int result, unsigned key, std::deque<LocalKey>* keys);
  // Reads the rest of a key's sequence after its ESC [ or ESC O; a character that cannot be
  // part of it is left to be read next. False when nothing followed within the escape delay.
  bool SkipKeySequence();

  int in_fd_ = -1;
  FILE* out_;
  FILE* in_;
  ::screen* screen_;
  std::array<bool, 256> drawable_{};  // the glyph exists in the locale's character set
  ColourMode colours_ = ColourMode::kMono;
  bool pair_zero_is_grey_ = false;  // too few pairs: light grey on black is the default pair
  bool suspended_ = false;
  bool full_redraw_ = true;
  std::array<uint64_t, kScreenRows> drawn_rows_{};
  uint64_t drawn_version_ = 0;
  uint64_t drawn_bells_ = 0;
};

}  // namespace jolto
