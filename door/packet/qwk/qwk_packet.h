// The QWK packet: MESSAGES.DAT in 128-byte blocks, an index file per conference with messages
// and PERSONAL.NDX, CONTROL.DAT and DOOR.ID; an extended (QWKE) packet also TOREADER.EXT, and
// in each message the fields its header block cuts, given whole; with HEADERS.DAT on, the
// headers of every message in full beside MESSAGES.DAT.
#pragma once

#include <memory>
#include <string>

#include "common/config_file.h"
#include "common/user_file.h"
#include "door/packet/packet_forms.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// BbsId + ".QWK".
std::string QwkPacketName(const PacketNaming& naming);

std::unique_ptr<PacketWriter> NewQwkPacketWriter(const PacketInput& in);

}  // namespace jolto
