// The Blue Wave reply packet BbsId + ".NEW": its reply records (".UPL", or from older readers
// ".UPI" and ".NET"), each naming its area by tag and the member that holds its text, and the
// reader's offline configuration (".OLC", or the older ".PDQ"), which adds and drops areas.
//
// Everything in it is checked against the files before it is used: a header or record cut
// short, a text member whose name holds a path, a wildcard or anything an archiver would read
// as an option, or that names the packet or one of its own files, a text the packet lacks or one
// larger than a QWK reply can be, an area tag that names no area, an offline configuration larger
// than any reader writes. The caller is told of each in a line for the first ten such records (the
// rest are counted in one line at the end, and the lines of one batch share one pause); the rest of
// the packet is imported all the same.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "door/reply/reply_packet.h"

namespace jolto {

// BbsId + ".NEW".
std::string BlueWaveReplyName(const ConfigRecord& config);
// BbsId + ".UPL", ".UPI", ".NET", ".OLC", ".PDQ": none required, one at least there.
std::vector<std::string> BlueWaveReplyMembers(const ConfigRecord& config);

// paths: the members as BlueWaveReplyMembers names them (empty for one missing); extract takes
// out the texts the records name, a few dozen at a time, as the replies are read.
std::unique_ptr<ReplyPacket> OpenBlueWaveReply(const ReplyInput& in,
                                               const std::vector<std::string>& paths,
                                               const MemberExtractor& extract);

}  // namespace jolto
