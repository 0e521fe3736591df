// The editor's run: the BBS setup, Config.Jol (or its defaults), the areas and Users.Jol
// loaded, and the sysop told of damage in them; the main menu on the full screen; Users.Jol
// closed and Config.Jol saved (after asking, when it held values out of range).
#pragma once

#include <ostream>

#include "common/host/host.h"

namespace jolto {

// The plain console gets the lines before and after the full screen. A fatal error throws
// FatalErrorException, a faulty form tk::FormBuildError, with the full screen already closed.
void RunEditor(Host& host, std::ostream& console);

}  // namespace jolto
