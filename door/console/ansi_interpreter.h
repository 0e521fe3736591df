// The local copy of the caller's output: carries out the common ANSI colour and cursor
// sequences on the local screen's output window instead of printing them, and writes every
// other byte as text. Fed one byte at a time; it never sends anything to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "door/console/virtual_screen.h"

namespace jolto {

class AnsiInterpreter {
 public:
  // Where a sequence stands: plain text, an ESC seen, or ESC "[" seen and parameters read.
  enum class Mode : uint8_t { kText, kEscape, kParams };
  static constexpr int kMaxParams = 10;

  // Writes on the screen's current window (rows 1 to 23 once the status line is up).
  explicit AnsiInterpreter(VirtualScreen& screen) : screen_(screen) {}

  // Plain text, light grey on black, no position saved. Called once at start-up; the state
  // then lives for the whole run, so a sequence split between two writes is still recognised.
  void AnsiReset();
  void AnsiWrite(uint8_t c);
  void AnsiWrite(std::string_view bytes);

  Mode mode() const { return mode_; }

 private:
  enum class Action : uint8_t {
    kNone,             // nothing shown
    kPrint,            // the byte as text
    kPrintEsc,         // the earlier ESC as text
    kPrintEscAnd,      // the earlier ESC and the byte as text
    kPrintEscBracket,  // ESC "[" as text: the sequence read so far is dropped
    kStart,            // parameters cleared
    kDigit,
    kNextParam,
    kDispatch,  // the final byte's command
  };
  struct Transition {
    Action action;
    Mode next;
  };
  static const Transition& Step(Mode mode, uint8_t c);

  void Dispatch(uint8_t final_byte);
  void SelectGraphicRendition(uint8_t p);
  // The screen's colours from the SGR state.
  void ApplyColours();
  // One row or column at a time, each step that would leave the window skipped.
  void StepCursor(int dx, int dy, int count);

  VirtualScreen& screen_;
  Mode mode_ = Mode::kText;
  std::array<uint8_t, kMaxParams> params_{};
  int param_index_ = 0;  // 0-based: the parameter being read
  uint8_t bold_ = 0;
  uint8_t blink_ = 0;
  uint8_t foreground_ = 7;
  uint8_t background_ = 0;
  uint8_t saved_column_ = 0;
  uint8_t saved_row_ = 0;
};

}  // namespace jolto
