// What a key or a mouse action means to the toolkit, whatever the terminal sent for it. The
// control-key alternates arrive already turned into the keys they stand for.
#pragma once

#include <cstdint>

namespace jolto::tk {

enum class KeyCode {
  kChar,        // a character code page 437 holds, in Key::ch
  kUnmappable,  // a character it does not hold
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kEnter,
  kTab,
  kShiftTab,
  kEscape,
  kCtrlEnter,
  kCloseForm,  // Ctrl-K D, Ctrl-K Q
  kBackspace,
  kDelete,
  kInsert,
  kClearField,  // Ctrl-Y
  kHelp,        // F1
  kMouse,
  kOther,  // nothing the toolkit uses
};

enum class MouseButton { kLeft, kRight, kWheelUp, kWheelDown };

struct Key {
  KeyCode code = KeyCode::kOther;
  uint8_t ch = 0;  // kChar
  // kMouse: the screen row and column, counted from 1, and the button pressed.
  int row = 0;
  int col = 0;
  MouseButton button = MouseButton::kLeft;
};

}  // namespace jolto::tk
