// Builds the caller's packet in the work directory: chooses the new messages of the selected
// areas (and the caller's mail elsewhere when asked), writes them as a QWK packet or a text
// packet with the indexes, control files, screens, bulletins and new-files list, and after a
// good send flags the caller's mail as received.
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// Writes the packet's files into run.state.WorkDir for the caller's MailType, with the message
// base open and the area arrays and StartHighMsg set. Leaves ExportedCount, AreaExportCount and
// FlagList in run.state and advances LastReadNext. A packet never holds more than 2000 messages
// nor more than 65,535 blocks: the export stops cleanly before the message that would pass
// either, so that message comes in the next packet.
void BuildPacket(DoorRun& run);

// After a download that ended without error: marks the caller's mail of the packet (FlagList)
// received, each record re-read first so that a record that no longer belongs to the caller
// is left alone.
void FlagMailReceived(DoorRun& run);

}  // namespace jolto
