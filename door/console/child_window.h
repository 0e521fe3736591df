// A child program's console output on the local screen: kept inside its window in its own
// colour, so the status line below stays intact.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/console/virtual_screen.h"

namespace jolto {

// The window and colour every child runs in: the output rows, light cyan on black.
struct ChildWindow {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = 23;
  uint8_t attr = 11;
};

// Draws bytes of the child's output at the screen's cursor, inside the window (made the
// screen's window when it is not already). BEL is dropped; backspace moves left and blanks,
// never past the left edge; TAB goes to the next multiple of 8 columns from the left edge;
// LF starts the next row (this host's programs end their lines with LF alone) and scrolls at
// the bottom; CR returns to the left edge; text wraps at the right edge. The screen's text
// attribute is left as it was.
void WriteChildOutput(VirtualScreen& screen, std::string_view bytes,
                      const ChildWindow& window = {});

}  // namespace jolto
