// The reply upload: the caller's reply packet BbsId + ".REP" received with the caller's transfer
// protocol into the work directory (or, for a caller at the local console and from the command
// line, taken from the start directory), its one member BbsId + ".MSG" extracted into the work
// directory by the host's unpacker for the packet's real archive type, and its replies processed
// with the duplicate table held.
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// The whole flow; the work directory is empty afterwards.
void UploadReplies(DoorRun& run);

// Unpacks and processes the reply packet; a packet in the start directory that could not be
// unpacked stays there.
void ImportReplies(DoorRun& run);

}  // namespace jolto
