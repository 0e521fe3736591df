// One value per message area, indexed by the area number 1..200 as everywhere in the programs.
#pragma once

#include <array>
#include <cstddef>

#include "common/area_number.h"

namespace jolto {

// An index outside 1..200 is a programming error and throws rather than touching a neighbour.
template <typename T>
class PerArea {
 public:
  static constexpr int kAreas = kMessageAreaCount;

  T& operator[](int area) { return values_[Slot(area)]; }
  const T& operator[](int area) const { return values_[Slot(area)]; }
  void Clear() { values_.fill(T{}); }

  // The values in area order, area 1 first (the layout of a LastRead.Bbs record).
  std::array<T, kAreas>& Values() { return values_; }
  const std::array<T, kAreas>& Values() const { return values_; }

 private:
  static size_t Slot(int area) { return AreaSlot(area); }
  std::array<T, kAreas> values_{};
};

}  // namespace jolto
