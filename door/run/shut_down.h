// The door's end: what the run changed written back to the BBS and the door's user file, the
// work directory removed; or, after a fatal error, only the work directory removed.
#pragma once

#include <optional>

#include "door/run/door_run.h"
#include "door/run/download_flow.h"

namespace jolto {

// ErrorFlag set from the run's last download (none: clear); LastRead.Bbs unless it is set, the
// message base closed, the BBS user record or ExitInfo.Bbs, the caller's Users.Jol record, the
// work directory, the farewell lines, and the caller's line drained and given back.
void ShutDown(DoorRun& run, std::optional<DownloadOutcome> last_download);

// After FatalError: the work directory emptied and removed; nothing is written back.
void CleanUpAfterFatal(DoorRun& run);

// Stops offering the local console to watchers.
void EndWatch(DoorRun& run);

}  // namespace jolto
