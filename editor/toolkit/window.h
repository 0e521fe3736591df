// Framed windows on the desktop: the light-shade desktop, the double-line frame with its title,
// the scroll bar on the frame, and the colours every piece of the toolkit draws in.
#pragma once

#include <cstdint>
#include <string>

#include "editor/toolkit/terminal.h"

namespace jolto::tk {

// A window's interior, in screen columns and rows counted from 1; the frame lies around it.
struct Rect {
  int left = 1;
  int top = 1;
  int right = 1;
  int bottom = 1;

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  bool Contains(int row, int col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
  }
};

// PC text attributes.
namespace palette {
inline constexpr uint8_t kDesktop = 0x07;       // light grey on black
inline constexpr uint8_t kWindow = 0x1F;        // frames, items, prompts: white on blue
inline constexpr uint8_t kTitle = 0x1E;         // yellow on blue
inline constexpr uint8_t kText = 0x1B;          // a form's fixed texts: cyan on blue
inline constexpr uint8_t kCurrentItem = 0x70;   // black on light grey
inline constexpr uint8_t kField = 0x30;         // black on cyan
inline constexpr uint8_t kCurrentField = 0x4F;  // white on red
}  // namespace palette

// Code page 437 characters of the desktop, frames and scroll bar.
namespace glyph {
inline constexpr char kLightShade = '\xB0';
inline constexpr char kDarkShade = '\xB2';
inline constexpr char kTopLeft = '\xC9';
inline constexpr char kBottomLeft = '\xC8';
inline constexpr char kTopRight = '\xBB';
inline constexpr char kBottomRight = '\xBC';
inline constexpr char kHorizontal = '\xCD';
inline constexpr char kVertical = '\xBA';
}  // namespace glyph

// The whole screen in light shade on attribute 7.
void ClearScreen(Terminal& terminal);

// The frame around the interior, with "[ title ]" centred in its top edge (none when the
// title is empty), and the interior blanked.
void DrawWindow(Terminal& terminal, const Rect& interior, const std::string& title);

// A scroll bar in the right edge of the frame: dark-shade slider on a light-shade track, the
// slider standing where item `current` (1..count) lies in the list.
void DrawScrollBar(Terminal& terminal, const Rect& interior, int current, int count);

// The row of the right frame edge that a scroll bar's slider takes.
int ScrollSliderRow(const Rect& interior, int current, int count);

}  // namespace jolto::tk
