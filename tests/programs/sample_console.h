// What the stand-in programs of the console and watcher tests share: the caller their status
// line describes, and the status page each function key chooses.
#pragma once

#include <cstdint>

#include "door/console/local_key.h"
#include "door/console/status_line.h"

namespace jolto::sample_console {

inline StatusInfo SampleCaller() {
  StatusInfo info;
  info.name = "Ann Caller";
  info.location = "Springfield";
  info.speed = 2400;
  info.security = 100;
  info.time_left_secs = 3600;
  info.ansi = true;
  info.voice = "555-0100";
  info.data = "555-0199";
  info.last_call_time = "21:30";
  info.last_call_date = "03-14-94";
  info.times_called = 42;
  return info;
}

// 0 for a key that chooses no page.
inline int PageFor(uint8_t scan) {
  switch (scan) {
    case kScanF1:
      return 1;
    case kScanF2:
      return 2;
    case kScanF3:
      return 3;
    case kScanF5:
      return 5;
    case kScanF9:
      return 9;
    default:
      return 0;
  }
}

}  // namespace jolto::sample_console
