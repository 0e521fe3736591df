// The header block of one reply in a REP message file: the fields taken from it into a RepHeader
// and the test that tells a header from a damaged block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/qwk/qwk_format.h"
#include "door/reply/rep_header.h"

namespace jolto {

// The most blocks a reply can have.
inline constexpr int32_t kMaxRepBlocks = 32767;

// A number field of the header: trailing blanks removed, then ParseDecimal; not a number is 0;
// only the low 16 bits count.
int16_t RepNumber(const uint8_t* field, size_t width);
// The same without the cut to 16 bits.
int32_t RepCount(const uint8_t* field, size_t width);

// block holds kQwkBlockSize bytes.
RepHeader ReadRepHeader(const uint8_t* block);

// The third character of the date field is a separator in every real header.
bool IsHeaderBlock(const uint8_t* block);

}  // namespace jolto
