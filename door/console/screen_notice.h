// Local notices on the local screen: shown to the sysop only, never to the caller.
#pragma once

#include <string_view>

#include "door/console/virtual_screen.h"

namespace jolto {

// Written straight into the screen: light cyan from column 1 of the bottom row, over the
// status line, with the cursor and the window untouched.
void DirectNotice(VirtualScreen& screen, std::string_view text);

// An ordinary console line in the window, on a row of its own so it never runs into the
// caller's text.
void PlainNotice(VirtualScreen& screen, std::string_view text);

}  // namespace jolto
