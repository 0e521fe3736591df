// The door's end: what the run changed written back to the BBS and the door's user file, the
// work directory removed; or, after a fatal error, only the work directory removed.
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// LastRead.Bbs (unless the last download failed), the message base closed, the BBS user record
// or ExitInfo.Bbs, the caller's Users.Jol record, the work directory, the farewell lines, and
// the caller's line drained and given back.
void ShutDown(DoorRun& run);

// After FatalError: the work directory emptied and removed; nothing is written back.
void CleanUpAfterFatal(DoorRun& run);

// Stops offering the local console to watchers.
void EndWatch(DoorRun& run);

}  // namespace jolto
