// The area activity report: how many door users have chosen each message area.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "common/bbs_setup.h"
#include "common/host/host.h"

namespace jolto {

// Entry n-1 counts the users of area n.
using AreaUserCounts = std::array<uint32_t, kMessageAreaCount>;

// Counts, over every whole record of Users.Jol, the areas in its ActiveAreas. A short last
// record (a damaged file) holds no whole set of areas and is not counted. Fatal: "Unable to
// open Users.Jol", "code: Error reading Users.Jol", "code: Error closing Users.Jol".
AreaUserCounts CountAreaUsers(Host& host, const std::string& users_path);

// The header lines and one line per area with users, in area order.
void WriteAreaReport(std::ostream& report, const MessageAreas& areas, const AreaUserCounts& counts);

// The whole program: progress on the console, the report on its own stream. Every failure
// throws FatalErrorException; a write failure of the report is "101: Error closing output
// file".
void RunAreaReport(Host& host, std::ostream& console, std::ostream& report);

}  // namespace jolto
