// Little-endian numbers and PString fields inside record byte arrays.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace jolto {

inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(GetU16(p));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutI16(uint8_t* p, int16_t v) {
  PutU16(p, static_cast<uint16_t>(v));
}
inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A PString[width] field occupies width + 1 bytes at p. The length byte is never trusted past
// the field: a length above width reads as width characters.
inline std::string_view PStringView(const uint8_t* p, size_t width) {
  return std::string_view(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], width));
}

inline std::string GetPString(const uint8_t* p, size_t width) {
  return std::string(PStringView(p, width));
}

// The same into an existing string, which keeps its memory: a scan that decodes thousands of
// records into one allocates nothing.
inline void AssignPString(const uint8_t* p, size_t width, std::string* out) {
  out->assign(PStringView(p, width));
}

// Writes text cut to width; the bytes after it are zero, as in a new record.
inline void PutPString(uint8_t* p, size_t width, std::string_view text) {
  size_t len = std::min(text.size(), width);
  p[0] = static_cast<uint8_t>(len);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), len, p + 1);
  std::fill(p + 1 + len, p + 1 + width, uint8_t{0});
}

// Writes text cut to width over an existing field, leaving the bytes after the text as they
// were (records carried back to the BBS unchanged but for the fields the door owns).
inline void OverlayPString(uint8_t* p, size_t width, std::string_view text) {
  size_t len = std::min(text.size(), width);
  p[0] = static_cast<uint8_t>(len);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), len, p + 1);
}

// A C-string field of size bytes at p (other packet formats' records): the text up to the first
// zero byte, never past the field.
inline std::string GetCString(const uint8_t* p, size_t size) {
  const uint8_t* end = std::find(p, p + size, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
}

// Writes text cut to size - 1 characters and zeroes the rest of the field, so that at least one
// zero byte ends it.
inline void PutCString(uint8_t* p, size_t size, std::string_view text) {
  size_t len = std::min(text.size(), size - 1);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), len, p);
  std::fill(p + len, p + size, uint8_t{0});
}

}  // namespace jolto
