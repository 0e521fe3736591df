// HEADERS.DAT, the text file beside MESSAGES.DAT (and beside a reply packet's message file) that
// gives, per message, the header fields a 128-byte header block cannot hold: what its writer and
// its reader share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jolto {

inline constexpr char kHeadersDatName[] = "HEADERS.DAT";
// The longest key or value a line may carry; readers cut a longer value here.
inline constexpr size_t kMaxHeadersValue = 1023;

// A section's name: the offset of its message's header block, in lower-case hexadecimal.
std::string SectionName(uint64_t offset);

// The id of a message of this BBS is "<number.area@BBSID>": "<", the message's number, then
// what this gives, the same for every message of the area.
std::string MessageIdAfterNumber(int area, std::string_view bbs_id);
// The number of the message an id of this BBS names (the BBS id compared without regard to
// letter case), 0 for any other text.
uint32_t OwnMessageNumber(std::string_view id, std::string_view bbs_id);

}  // namespace jolto
