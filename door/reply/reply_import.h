// A reply packet as a whole: every entry handed to the control commands or to posting, damaged
// stretches searched through, the packet's files removed after.
#pragma once

#include "door/reply/dupe_table.h"
#include "door/reply/reply_input.h"
#include "door/reply/reply_packet.h"

namespace jolto {

// The duplicate table is loaded; keys an interrupted import left marked in it are settled
// first, then the changes the caller made in his reader are carried out, then his replies. The
// import ends early when the caller is gone (only where the packet is kept) or the base fails;
// the caller is told how many replies were not posted. Returns the replies posted, those not
// posted, whether the import ended early, and what the replies changed.
ReplyResult ProcessReplies(const ReplyInput& in, DupeTable& dupes, ReplyPacket& packet);

}  // namespace jolto
