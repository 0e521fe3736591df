// CONTROL.DAT and DOOR.ID, the two small text files that tell an offline reader about the BBS,
// the caller and the door, and TOREADER.EXT, which marks a packet as extended (QWKE) and tells
// the reader about each conference.
#pragma once

#include <string>

#include "door/packet/packet_input.h"

namespace jolto {

// The conference list names every area the caller may read and every area that holds a
// message of this packet (mail found by the personal scan may come from any area): a reader
// shows no message of an area the list leaves out.
PerArea<bool> ConferenceList(const PerArea<bool>& area_available,
                             const PerArea<uint16_t>& area_export_count);

// Writes the work directory's "CONTROL.DAT"; called once the export knows the packet's areas.
// In an extended packet the conferences bear the BBS's full area names.
void WriteControlDat(const PacketInput& in, const PerArea<uint16_t>& area_export_count);
// Writes "TOREADER.EXT": one line "AREA <conference> <flags>" for each conference of
// CONTROL.DAT. The flags: a (the packet takes the area's new messages), X, P or O (private and
// public, private only, public only), R (the caller may not post), L, N or E (local, netmail,
// echomail), F (the sysop packs the area for every caller who may read it).
void WriteToReaderExt(const PacketInput& in, const PerArea<uint16_t>& area_export_count);
void WriteDoorId(Env& env, const std::string& work_dir);

}  // namespace jolto
