// The reply upload: the caller's reply packet (BbsId + ".REP" for a QWK caller, BbsId + ".NEW"
// for a Blue Wave caller) received with the caller's transfer protocol into the work directory
// (or, for a caller at the local console and from the command line, taken from the start
// directory), the members of its form (BbsId + ".MSG" for QWK) extracted into the work directory
// by the host's unpacker for the packet's real archive type, and its replies processed with the
// duplicate table held.
#pragma once

#include <string>

#include "door/run/door_run.h"

namespace jolto {

// Whether the caller's packet form has reply packets the menu offers to upload; from the command
// line a QWK reply packet is imported whatever the form.
bool TakesReplies(const UserRecord& user);

// The name of the caller's reply packet: BbsId + ".REP", or the name his packet form gives it.
std::string ReplyPacketName(const DoorRun& run);

// The whole flow; the work directory is empty afterwards.
void UploadReplies(DoorRun& run);

// Unpacks and processes the reply packet; a packet in the start directory that could not be
// unpacked stays there.
void ImportReplies(DoorRun& run);

}  // namespace jolto
