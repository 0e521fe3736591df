// Message areas are numbered 1 to 200 everywhere: in Messages.Ra, in Config.Jol, in a caller's
// area set and in a last-read record. One place turns an area number into a table slot.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace jolto {

inline constexpr int kMessageAreaCount = 200;

// Slot 0 for area 1. Any other number than 1..200 is a fault of the program and throws rather
// than touch a neighbouring area.
inline size_t AreaSlot(int area) {
  if (area < 1 || area > kMessageAreaCount) throw std::out_of_range("message area number");
  return static_cast<size_t>(area - 1);
}

}  // namespace jolto
