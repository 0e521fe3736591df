// The per-run work directory where a packet is built and a reply packet unpacked.
#pragma once

#include <string>

#include "common/host/host.h"

namespace jolto {

// Under temp_path (made when missing; "Error in Config Temp Path" noted when it cannot be),
// the first of 1976.JOL, 1977.JOL, ... that nothing else holds (a link, dangling or not, holds
// its name too); its path ends in the separator.
// Another node taking the same name at the same moment just moves this run to the next one.
// When none can be made the fatal error names the directory, and origin (where temp_path came
// from) in brackets after it.
std::string CreateWorkDir(Host& host, const std::string& temp_path, const std::string& origin = "");

// Deletes every file in it; false when one of them is still there. The local console's socket
// stays.
bool EmptyWorkDir(Env& env, const std::string& work_dir);

// Empties and removes it, the local console's socket included; "Unable to remove work dir" when
// something stays behind.
void RemoveWorkDir(Host& host, const std::string& work_dir);

}  // namespace jolto
