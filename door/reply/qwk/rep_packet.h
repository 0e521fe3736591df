// The QWK reply packet BbsId + ".REP": its one message file BbsId + ".MSG" of 128-byte blocks,
// and from an extended (QWKE) reader its TODOOR.EXT, the areas added and dropped in the reader.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "door/reply/reply_packet.h"

namespace jolto {

// BbsId + ".REP".
std::string RepPacketName(const ConfigRecord& config);
// BbsId + ".MSG", and TODOOR.EXT where the sysop allows extended packets.
std::vector<std::string> RepMembers(const ConfigRecord& config);

// paths: the message file, and TODOOR.EXT (empty when there is none). The message file is
// opened and positioned past its packet header block; failures are fatal.
std::unique_ptr<ReplyPacket> OpenRepPacket(const ReplyInput& in,
                                           const std::vector<std::string>& paths,
                                           const MemberExtractor& extract = {});

}  // namespace jolto
