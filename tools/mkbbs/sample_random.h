// Repeatable pseudo-random numbers for the sample system: the same seed gives the same
// sequence on every host and compiler, which the standard distributions do not promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace jolto::mkbbs {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}

  // SplitMix64: small, fast, and fully specified by its constants.
  uint64_t Next64() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint32_t Next() { return static_cast<uint32_t>(Next64() >> 32); }

  // 0 .. n-1 (0 when n is 0).
  uint32_t Below(uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * n) >> 32);
  }
  // lo .. hi inclusive.
  uint32_t Between(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  bool Percent(uint32_t chance) { return Below(100) < chance; }

  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_;
};

}  // namespace jolto::mkbbs
