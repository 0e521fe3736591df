// The QWK reply packet BbsId + ".REP": its one message file BbsId + ".MSG" of 128-byte blocks,
// from an extended (QWKE) reader its TODOOR.EXT, the areas added and dropped in the reader, and
// from a reader of HEADERS.DAT that file, which gives a reply's fields whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "door/reply/reply_packet.h"

namespace jolto {

// BbsId + ".REP".
std::string RepPacketName(const ConfigRecord& config);
// BbsId + ".MSG", TODOOR.EXT where the sysop allows extended packets, and HEADERS.DAT where he
// allows it.
std::vector<std::string> RepMembers(const ConfigRecord& config);

// paths: the members' in the order of RepMembers (empty for one the packet lacks). The message
// file is opened and positioned past its packet header block; failures are fatal.
std::unique_ptr<ReplyPacket> OpenRepPacket(const ReplyInput& in,
                                           const std::vector<std::string>& paths,
                                           const MemberExtractor& extract = {});

}  // namespace jolto
