// A key from the local keyboard, as the PC delivers it: an ordinary key is its character; an
// extended key (function keys, arrows, Alt with a letter) is character 0 with its scan code.
#pragma once

#include <cstdint>

namespace jolto {

struct LocalKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const LocalKey&) const = default;
};

// Scan codes of the extended keys the door acts on.
inline constexpr uint8_t kScanAltH = 35;
inline constexpr uint8_t kScanAltJ = 36;
inline constexpr uint8_t kScanAltC = 46;
inline constexpr uint8_t kScanF1 = 59;
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanDown = 80;

}  // namespace jolto
