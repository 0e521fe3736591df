// The Blue Wave mail packet: BbsId + ".INF" (the BBS, the caller, and every area he may read with
// its flags), ".MIX" (the areas holding messages, each with its counts and its first header),
// ".FTI" (a header per message, names and subject whole, grouped by area) and ".DAT" (the
// texts, each a blank and then its lines ended by carriage returns, the same lines a QWK packet
// gives). The screens, bulletins and new-files list go beside them, as in every packet.
#pragma once

#include <memory>
#include <string>

#include "door/packet/packet_forms.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// BbsId + "." + the run's day ("SU" for Sunday .. "SA") + the packets the caller had in this run
// (0 to 9, and round again), as Blue Wave readers expect a mail packet to be called.
std::string BlueWavePacketName(const PacketNaming& naming);

std::unique_ptr<PacketWriter> NewBlueWavePacketWriter(const PacketInput& in);

}  // namespace jolto
