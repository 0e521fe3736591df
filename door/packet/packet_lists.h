// What the export records for the index files while it writes MESSAGES.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jolto {

struct IndexEntry {
  uint32_t Block = 0;  // 1-based number of the message's header block in MESSAGES.DAT
  uint16_t Area = 0;
};

struct PacketLists {
  // A packet holds at most this many messages, whatever the caller's or the sysop's limit.
  static constexpr size_t kMaxIndexEntries = 2000;
  // Further mail to the caller is still exported, only not listed in PERSONAL.NDX.
  static constexpr size_t kMaxPersonalEntries = 400;

  uint16_t PersonalCount = 0;
  // MESSAGES.DAT blocks so far, the packet header included.
  uint16_t BlocksWritten = 0;
  std::vector<IndexEntry> IndexList;
  std::vector<IndexEntry> PersonalIndexList;
};

}  // namespace jolto
