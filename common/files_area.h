// The BBS's file-area table Files.Ra: one 126-byte record per file area, record k for area k+1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jolto {

inline constexpr size_t kFileAreaRecordSize = 126;
inline constexpr size_t kMaxFileAreas = 200;

// Offsets inside one record; the bytes between them belong to the BBS and are not read.
inline constexpr size_t kFileAreaNameOffset = 0;
inline constexpr size_t kFileAreaNameWidth = 30;
inline constexpr size_t kFileAreaDirOffset = 32;
inline constexpr size_t kFileAreaDirWidth = 40;
inline constexpr size_t kFileAreaSecurityOffset = 114;
inline constexpr size_t kFileAreaFlagsOffset = 116;

static_assert(kFileAreaNameOffset + 1 + kFileAreaNameWidth < kFileAreaDirOffset);
static_assert(kFileAreaDirOffset + 1 + kFileAreaDirWidth <= kFileAreaSecurityOffset);
static_assert(kFileAreaFlagsOffset + 4 <= kFileAreaRecordSize);

struct FileAreaRecord {
  std::string AreaName;  // empty: no such area
  std::string FileDir;   // the area's file directory as the BBS stores it
  uint16_t Security = 0;
  std::array<uint8_t, 4> Flags{};  // flag sets 1 to 4 needed to see the area
};

FileAreaRecord DecodeFileArea(const uint8_t* record);
// A new record: the bytes no field names are zero.
std::array<uint8_t, kFileAreaRecordSize> EncodeFileArea(const FileAreaRecord& area);

// The records of a Files.Ra image, at most kMaxFileAreas; a trailing piece shorter than one
// record is no area.
std::vector<FileAreaRecord> DecodeFileAreas(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodeFileAreas(const std::vector<FileAreaRecord>& areas);

}  // namespace jolto
