// Writes a whole sample BBS below a directory that stands for drive C:: the BBS's configuration,
// areas, users and message base, the door's configuration and user record, display files and
// file areas, with every path inside the files a DOS path on C:.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/host/host.h"

namespace jolto::mkbbs {

// Where the pieces lie, below the drive root.
// The value of RA as a DOS installation sets it.
inline constexpr const char* kRaEnvValue = "C:\\RA";
inline constexpr const char* kRaHostDir = "RA/";
inline constexpr const char* kMsgBaseHostDir = "RA/MSGBASE/";
inline constexpr const char* kDisplayHostDir = "RA/TXT/";
inline constexpr const char* kTempHostDir = "RA/TEMP/";

struct SampleBbsSummary {
  std::string packet_id;
  std::string demo_caller;
  std::string bluewave_caller;
  uint32_t messages = 0;
};

// root is the host directory standing for drive C:, ending in the separator; it exists. Files the
// tool writes are replaced; nothing else in root is touched. Failures are fatal (FatalError).
// With remote_caller the drop files name the demo caller on COM1 at 19200 bits per second, else
// at the local console.
SampleBbsSummary WriteSampleBbs(Host& host, const std::string& root, uint64_t seed,
                                uint32_t messages,
                                const std::function<void(const std::string&)>& progress,
                                bool remote_caller = false);

}  // namespace jolto::mkbbs
