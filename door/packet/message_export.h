// Builds the caller's packet in the work directory: chooses the new messages of the selected
// areas (and the caller's mail elsewhere when asked), advances the pointers past them and counts
// them, and hands them to the writer of the caller's packet form; after a good send, flags the
// caller's mail as received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/hudson_base.h"
#include "door/io/progress.h"
#include "door/packet/packet_input.h"

namespace jolto {

// Writes the packet's files into the work directory in the form of the caller's MailType.
// Gives back the counts, the caller's mail to flag and the advanced pointers. A packet never
// holds more than 2000 messages, nor more than its form can take (a QWK packet 65,535 blocks):
// the export stops cleanly before the message that would pass either, so that message comes in
// the next packet.
PacketResult BuildPacket(const PacketInput& in);

// After a download that ended without error: marks the caller's mail of the packet (the flag
// list) received, each record re-read first so that a record that no longer belongs to the
// caller is left alone.
void FlagMailReceived(Progress& progress, MessageBase& base, const std::string& caller_name_upper,
                      const std::vector<uint32_t>& flag_list);

}  // namespace jolto
