// The line and time figures of DorInfo1.Def, the drop file the BBS leaves for the door.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/host/host.h"

namespace jolto {

struct DropFileInfo {
  uint8_t RemotePort = 0;   // 0: the caller sits at the local console
  uint32_t CallerBaud = 0;  // bits per second; a telnet front end may say 115200
  int32_t TimeLimitSecs = 0;
  int32_t LimitStartSecs = 0;  // seconds_now() when the time limit was read
};

// Reads exit_info_dir + "DorInfo1.Def" (the directory where ExitInfo.Bbs was found). A missing
// file, or one lacking line 3, 4, 5 or 12, is fatal.
DropFileInfo ReadDropFile(Host& host, const std::string& exit_info_dir,
                          const std::function<int32_t()>& seconds_now);

}  // namespace jolto
