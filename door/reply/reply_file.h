// The reply message file as a whole: every reply of WorkDir + BbsId + ".MSG" handed to the
// control commands or to posting, damaged blocks skipped one at a time, the file deleted after.
#pragma once

#include <string>

#include "door/reply/dupe_table.h"
#include "door/run/door_run.h"

namespace jolto {

// path is the reply message file, WorkDir + BbsId + ".MSG" as the unpacker left it. The
// duplicate table is loaded and the message base open. Returns the number of replies posted.
int ProcessReplyFile(DoorRun& run, DupeTable& dupes, const std::string& path);

}  // namespace jolto
