// Whether the terminal type TERM names is one this host can draw on.
#pragma once

#include "common/host/status.h"

namespace jolto {

// Looks the type up for the terminal open on fd, keeping nothing of it. A failure, with the
// reason in its message, when there is no such type (2) or no terminal database (3).
Status TerminalTypeKnown(int fd);

}  // namespace jolto
