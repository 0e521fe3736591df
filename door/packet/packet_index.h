// The packet's index files: one NNN.NDX per area with messages and PERSONAL.NDX for the
// caller's own mail, each a list of 5-byte entries.
#pragma once

#include <string>

#include "common/host/env.h"
#include "common/per_area.h"
#include "door/io/caller_io.h"
#include "door/packet/packet_lists.h"

namespace jolto {

// work_dir ends in the separator. Every file error is fatal.
void WriteIndexes(Env& env, CallerIo& io, const std::string& work_dir, const PacketLists& lists,
                  const PerArea<uint16_t>& area_export_count);

// "005.NDX" for area 5.
std::string AreaIndexName(int area);

}  // namespace jolto
