// Everything shown to the caller passes through here, with the time checks that clear the
// door's stop signal. One handle for the caller's line whatever carries it: today the local
// console; a serial line is another transport behind the same operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "door/console/local_console.h"
#include "door/io/io_state.h"

namespace jolto {

// What the caller's BBS user record and the BBS configuration say about the caller's terminal.
struct CallerTerminal {
  bool Ansi = false;             // user attribute bit 3
  bool PauseEachScreen = false;  // user attribute bit 2
  uint16_t ScreenLength = 24;
  // Day of month of the login date; a later day means the call has passed midnight.
  int LoginDay = 0;
  uint16_t InactivitySeconds = 0;
};

// ESC [ ... m for a PC text attribute's foreground and background (0..15 each); a bright
// foreground is bold, a bright background blinks.
std::string AnsiColorString(int foreground, int background);

class CallerIo {
 public:
  CallerIo(Env& env, DoorIoState& state, LocalConsole& console)
      : env_(env), state_(state), console_(console) {}

  void SetTerminal(const CallerTerminal& terminal) { terminal_ = terminal; }
  const CallerTerminal& Terminal() const { return terminal_; }
  bool UsesAnsi() const { return terminal_.Ansi; }
  const DoorIoState& State() const { return state_; }
  // Asked by CheckOnline; none by default.
  void SetStopSource(StopSource* stop) { stop_ = stop; }

  // Start of run: online, no warnings given, line count 0.
  void ResetDoorIo();

  // Seconds since the midnight that began the login day (above 86400 after midnight).
  int32_t SecondsNow();
  int32_t TimeLeftSecs();
  // True while time remains; gives the two warnings and "Time Limit Exceeded" once each.
  bool CheckTime();
  // Time (and, on a serial line, carrier) check, and a stop asked from outside; clears
  // OnlineFlag on failure.
  bool CheckOnline();

  void SendChar(uint8_t c);
  // Stops as soon as OnlineFlag is cleared; the rest is not shown locally either.
  void SendStr(std::string_view s);
  // CR LF and the screenful count; returns CheckTime.
  bool SendNewLine();
  void SendLine(std::string_view s);
  void SetColor(uint8_t attribute);
  void SetColors(int foreground, int background);
  void ClearScreen();

  uint16_t LineCount() const { return line_count_; }
  void SetLineCount(uint16_t n) { line_count_ = n; }

 private:
  void CountLine();

  Env& env_;
  DoorIoState& state_;
  LocalConsole& console_;
  StopSource* stop_ = nullptr;
  CallerTerminal terminal_;
  uint16_t line_count_ = 0;
  bool warned_2min_ = false;
  bool warned_1min_ = false;
  bool time_up_shown_ = false;
};

}  // namespace jolto
