// The header block of one reply in a REP message file: which fields the reader takes from it,
// the test that tells a header from a damaged block, and the door's control names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/qwk/qwk_format.h"

namespace jolto {

struct RepHeader {
  bool RepPrivate = false;
  int16_t RepArea = 0;
  std::string RepDate;      // 8 characters as they stand
  std::string RepTime;      // 5
  std::string RepToName;    // 25, blanks included
  std::string RepFromName;  // 25
  std::string RepSubject;   // 25
  // As the field gives it, not cut to 16 bits: a count that does not fit is no header's.
  int32_t RepBlockCount = 0;
};

// The most blocks a reply can have.
inline constexpr int32_t kMaxRepBlocks = 32767;

// A decimal number as the door has always read one: leading blanks and a sign allowed, then
// digits only. Empty when the text is not such a number or has more than ten digits.
std::optional<int64_t> ParseDecimal(std::string_view text);

// A number field of the header: trailing blanks removed, then ParseDecimal; not a number is 0;
// only the low 16 bits count.
int16_t RepNumber(const uint8_t* field, size_t width);
// The same without the cut to 16 bits.
int32_t RepCount(const uint8_t* field, size_t width);

// block holds kQwkBlockSize bytes.
RepHeader ReadRepHeader(const uint8_t* block);

// The third character of the date field is a separator in every real header.
bool IsHeaderBlock(const uint8_t* block);

// The addressee names under which mail doors take commands.
bool IsControlName(const std::string& name);

}  // namespace jolto
