// The real terminal: ncurses' wide-character functions on standard input and output, with the
// terminal's own mouse reports. Code page 437 is shown through Unicode, or through the
// terminal's line-drawing set when the locale is not UTF-8.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "editor/toolkit/terminal.h"

namespace jolto::tk {

// Why the full screen cannot start here: standard input or output is not a terminal, the
// terminal type is unknown, or it is smaller than 80 by 25. Empty when it can start.
std::string TerminalProblem();

// ncurses could not take the terminal although TerminalProblem found nothing wrong, or the
// terminal went away while the full screen was up.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts the full screen; the terminal is given back as it was when the object goes, also when
// a fatal error unwinds through it. Throws TerminalError.
std::unique_ptr<Terminal> OpenCursesTerminal();

}  // namespace jolto::tk
