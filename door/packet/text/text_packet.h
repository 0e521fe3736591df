// The readable text packet: one text file BbsId + ".TXT" with CR LF line ends, each message
// opened by five header lines and an empty line.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "common/config_file.h"
#include "common/hudson_base.h"
#include "common/user_file.h"
#include "door/packet/packet_forms.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// The separator, To, From, Subject and Received lines and the empty line after them.
std::array<std::string, 6> TextHeaderLines(const HudsonMsgHdr& header, const std::string& area_name,
                                           int area);

// BbsId and the extension of the caller's packer (".IDN" for a letter no archiver has): the
// text file goes out packed like any packet.
std::string TextPacketName(const PacketNaming& naming);

std::unique_ptr<PacketWriter> NewTextPacketWriter(const PacketInput& in);

}  // namespace jolto
