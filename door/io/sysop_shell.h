// The sysop's shell on the local terminal: COMSPEC, else SHELL, else /bin/sh, run with the
// terminal handed over, and the screen put back afterwards. The caller sees nothing meanwhile;
// the line stays open and its output keeps draining.
#pragma once

#include <string>

#include "door/io/caller_io.h"

namespace jolto {

// The program the sysop's shell is.
std::string SysopShellProgram(Env& env);

// Runs the shell and waits for it. Without a terminal of the door's own there is nothing to
// run it on, which is said locally. The current directory is put back afterwards; when that
// fails, the run ends (FatalError).
void SysopShell(CallerIo& io);

}  // namespace jolto
