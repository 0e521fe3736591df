// The download: the caller's packet built, packed with the caller's archiver, and sent with the
// caller's transfer protocol, the new pointers committed only when the protocol reports
// success; for a caller at the local console or run from the command line the packet is left in
// the start directory with the pointers committed at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/config_file.h"
#include "common/user_file.h"
#include "door/packet/packet_input.h"
#include "door/run/door_run.h"

namespace jolto {

// BbsId and ".QWK" for a QWK caller, the packer's extension for a text packet (".IDN" for a
// letter no archiver has), ".IDK" for any other mail type.
std::string PacketFileName(const ConfigRecord& config, const UserRecord& user);

// The caller's protocol slot (1 to 10): the first of slots 1 to 9 that is active and has the
// caller's letter (letter case aside), else slot 10.
int ProtocolSlotNumber(const ConfigRecord& config, char protocol_char);

// The caller's slot when it can be used: it has the caller's letter, it is active, and its
// program file exists. Null otherwise; *slot_number is the slot looked at either way.
const ProtocolEntry* UsableProtocol(Env& env, const ConfigRecord& config, char protocol_char,
                                    int* slot_number);

// The seconds a packet of size bytes takes at the caller's speed, taken as nine tenths of its
// ten-bit characters per second. None below 10 bits per second, where there is no character
// rate to divide by.
std::optional<int64_t> EstimatedTransferSecs(int64_t size, uint32_t caller_baud);

// The packet of the run's caller built in the work directory; the run keeps the caller's
// lowered limits and the advanced pointers.
PacketResult BuildRunPacket(DoorRun& run);

// The whole flow; leaves ErrorFlag set when anything failed, and the work directory empty. From
// the BBS the caller is asked first whether to be logged off afterwards, and then counted down.
// Returns the number of messages the packet held.
uint16_t DownloadPacket(DoorRun& run);

// Packs every file of the work directory into the packet with the caller's archiver; sets
// ErrorFlag when the archiver could not be run or reported a failure.
void PackPacket(DoorRun& run);

// Sends the packed packet from the work directory to the remote caller with the slot's
// protocol, after the time estimate; sets ErrorFlag unless the protocol reported success, which
// logs the packet's exported messages and commits the pointers.
void SendPacket(DoorRun& run, const ProtocolEntry& slot, uint16_t exported);

}  // namespace jolto
