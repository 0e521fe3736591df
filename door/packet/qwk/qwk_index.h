// The QWK packet's index files: one NNN.NDX per area with messages and PERSONAL.NDX for the
// caller's own mail, each a list of 5-byte entries, and the lists the packet keeps for them
// while it writes MESSAGES.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/per_area.h"
#include "door/io/progress.h"

namespace jolto {

struct IndexEntry {
  uint32_t block = 0;  // 1-based number of the message's header block in MESSAGES.DAT
  uint16_t area = 0;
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

// work_dir ends in the separator. Every file error is fatal.
void WriteIndexes(Env& env, Progress& progress, const std::string& work_dir,
                  const PacketLists& lists, const PerArea<uint16_t>& area_export_count);

// "005.NDX" for area 5.
std::string AreaIndexName(int area);

}  // namespace jolto
