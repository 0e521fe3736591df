// The download: the caller's packet built, packed with the caller's archiver and, for a caller
// at the local console or run from the command line, left in the start directory with the new
// pointers committed at once.
#pragma once

#include <string>

#include "common/config_file.h"
#include "common/user_file.h"
#include "door/packet/packet_input.h"
#include "door/run/door_run.h"

namespace jolto {

// BbsId and ".QWK" for a QWK caller, the packer's extension for a text packet (".IDN" for a
// letter no archiver has), ".IDK" for any other mail type.
std::string PacketFileName(const ConfigRecord& config, const UserRecord& user);

// The packet of the run's caller built in the work directory; the run keeps the caller's
// lowered limits and the advanced pointers.
PacketResult BuildRunPacket(DoorRun& run);

// The whole flow; leaves ErrorFlag set when anything failed, and the work directory empty.
// Returns the number of messages the packet held.
uint16_t DownloadPacket(DoorRun& run);

// Packs every file of the work directory into the packet with the caller's archiver; sets
// ErrorFlag when the archiver could not be run or reported a failure.
void PackPacket(DoorRun& run);

}  // namespace jolto
