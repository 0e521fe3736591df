// The reply upload: the caller's reply packet (BbsId + ".REP" for a QWK caller) received with the
// caller's transfer protocol into the work directory (or, for a caller at the local console and
// from the command line, taken from the start directory), its members (BbsId + ".MSG") extracted
// into the work directory by the host's unpacker for the packet's real archive type, and its
// replies processed with the duplicate table held.
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// Whether the caller's packet form has reply packets the menu offers to upload; from the command
// line a QWK reply packet is imported whatever the form.
bool TakesReplies(const UserRecord& user);

// The whole flow; the work directory is empty afterwards.
void UploadReplies(DoorRun& run);

// Unpacks and processes the reply packet; a packet in the start directory that could not be
// unpacked stays there.
void ImportReplies(DoorRun& run);

}  // namespace jolto
