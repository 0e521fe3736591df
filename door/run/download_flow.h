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

// What a download came to.
enum class DownloadOutcome {
  // The packet was sent, or left in the start directory for a caller at the local console or a
  // run from the command line; the pointers are committed.
  kDelivered,
  // Nothing was built (no valid packer chosen) or there was nothing to send.
  kNothingSent,
  // The caller did not want the packet he was told the size of.
  kDeclined,
  // No usable protocol, the caller gone, or packing or sending failed.
  kFailed,
};

// After a download that failed or was declined the caller's pointers are not written at the
// end, nor is his mail flagged as received.
inline bool DownloadFailed(DownloadOutcome outcome) {
  return outcome == DownloadOutcome::kDeclined || outcome == DownloadOutcome::kFailed;
}

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::kNothingSent;
  // The messages the packet held.
  uint16_t exported = 0;
};

// The packet form's name for the caller's MailType on the run's day, after the packets he had in
// it; BbsId and ".IDK" for a type the door builds no packet for.
std::string PacketFileName(const DoorRun& run);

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

// The whole flow; the work directory is empty afterwards. From the BBS the caller is asked first
// whether to be logged off afterwards, and then counted down.
DownloadResult DownloadPacket(DoorRun& run);

// Packs every file of the work directory into the packet with the caller's archiver. False when
// the archiver could not be run or reported a failure.
bool PackPacket(DoorRun& run);

// Sends the packed packet from the work directory to the remote caller with the slot's
// protocol, after the time estimate. True when the protocol reported success, which logs the
// packet's exported messages and commits the pointers.
bool SendPacket(DoorRun& run, const ProtocolEntry& slot, uint16_t exported);

}  // namespace jolto
