// Coding of the Files.Ra record.
#include "common/files_area.h"

#include <algorithm>

#include "common/coding.h"

namespace jolto {

// The caller must supply kFileAreaRecordSize readable bytes, since no length is passed that could
// be checked here.
FileAreaRecord DecodeFileArea(const uint8_t* record) {
  FileAreaRecord area;
  area.AreaName = GetPString(record + kFileAreaNameOffset, kFileAreaNameWidth);
  area.FileDir = GetPString(record + kFileAreaDirOffset, kFileAreaDirWidth);
  area.Security = GetU16(record + kFileAreaSecurityOffset);
  std::copy_n(record + kFileAreaFlagsOffset, area.Flags.size(), area.Flags.begin());
  return area;
}

std::array<uint8_t, kFileAreaRecordSize> EncodeFileArea(const FileAreaRecord& area) {
  std::array<uint8_t, kFileAreaRecordSize> record{};
  PutPString(record.data() + kFileAreaNameOffset, kFileAreaNameWidth, area.AreaName);
  PutPString(record.data() + kFileAreaDirOffset, kFileAreaDirWidth, area.FileDir);
  PutU16(record.data() + kFileAreaSecurityOffset, area.Security);
  std::copy(area.Flags.begin(), area.Flags.end(), record.begin() + kFileAreaFlagsOffset);
  return record;
}

std::vector<FileAreaRecord> DecodeFileAreas(const std::vector<uint8_t>& bytes) {
  // The division drops a short tail: 186 bytes give 186 / 126 = 1 record. Limiting the count
  // before the loop also bounds the reads below, as each k then has a full record behind it.
  size_t count = std::min(bytes.size() / kFileAreaRecordSize, kMaxFileAreas);
  std::vector<FileAreaRecord> areas;
  areas.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    areas.push_back(DecodeFileArea(bytes.data() + k * kFileAreaRecordSize));
  }
  return areas;
}

// No limit is applied here: 205 areas become 25830 bytes, of which DecodeFileAreas reads back the
// first 200 records. The order is kept because a record's position is its area number.
std::vector<uint8_t> EncodeFileAreas(const std::vector<FileAreaRecord>& areas) {
  std::vector<uint8_t> bytes;
  bytes.reserve(areas.size() * kFileAreaRecordSize);
  for (const FileAreaRecord& area : areas) {
    auto record = EncodeFileArea(area);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

}  // namespace jolto
