// CONTROL.DAT and DOOR.ID, the two small text files that tell an offline reader about the BBS,
// the caller and the door, and TOREADER.EXT, which marks a packet as extended (QWKE) and tells
// the reader about each conference.
#pragma once

#include <string>
#include <vector>

#include "door/packet/packet_input.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// Writes the work directory's "CONTROL.DAT" with the packet's conferences, once the export has
// listed them. In an extended packet the conferences bear the BBS's full area names.
void WriteControlDat(const PacketInput& in, const std::vector<PacketArea>& conferences);
// Writes "TOREADER.EXT": one line "AREA <conference> <flags>" for each conference of
// CONTROL.DAT. The flags: a (the packet takes the area's new messages), X, P or O (private and
// public, private only, public only), R (the caller may not post), L, N or E (local, netmail,
// echomail), F (the sysop packs the area for every caller who may read it).
void WriteToReaderExt(const PacketInput& in, const std::vector<PacketArea>& conferences);
void WriteDoorId(Env& env, const std::string& work_dir);

}  // namespace jolto
