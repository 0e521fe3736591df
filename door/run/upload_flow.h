// The reply upload: the caller's reply packet BbsId + ".REP" taken from the start directory,
// its one member BbsId + ".MSG" extracted into the work directory by the host's unpacker for the
// packet's real archive type, and its replies processed with the duplicate table held.
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// The whole flow; the work directory is empty afterwards.
void UploadReplies(DoorRun& run);

// Unpacks and processes the reply packet; a packet that could not be unpacked stays where it
// was.
void ImportReplies(DoorRun& run);

}  // namespace jolto
