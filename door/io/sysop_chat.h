// The sysop's chat with a remote caller: both type on one shared line of at most 80 columns,
// each in a colour of his own, until the sysop presses Esc or the caller is gone.
#pragma once

#include "door/io/caller_io.h"

namespace jolto {

// The sysop's extended keys other than Alt-C go to sysop while the chat runs.
void SysopChat(CallerIo& io, SysopSide& sysop);

}  // namespace jolto
