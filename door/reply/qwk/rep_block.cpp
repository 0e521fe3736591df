// The header block of one reply in a REP message file.
#include "door/reply/qwk/rep_block.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "common/hudson_base.h"
#include "common/text.h"

namespace jolto {
namespace {

constexpr size_t kDateSeparatorOffset = kQwkDateOffset + 2;
constexpr uint8_t kBoxLine = 0xC4;

std::string Field(const uint8_t* block, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(block + offset), width);
}

int64_t FieldNumber(const uint8_t* field, size_t width) {
  std::string_view text(reinterpret_cast<const char*>(field), width);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return ParseDecimal(text).value_or(0);
}

}  // namespace

int16_t RepNumber(const uint8_t* field, size_t width) {
  const int64_t value = FieldNumber(field, width);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF));
}

int32_t RepCount(const uint8_t* field, size_t width) {
  // Ten digits at most, so the value fits 64 bits; the block count's field holds six.
  const int64_t value = FieldNumber(field, width);
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

RepHeader ReadRepHeader(const uint8_t* block) {
  RepHeader h;
  uint8_t status = block[kQwkStatusOffset];
  h.RepPrivate = status == '~' || status == '+' || status == '*' || status == '`';
  h.RepArea = RepNumber(block + kQwkNumberOffset, kQwkNumberWidth);
  h.RepDate = Field(block, kQwkDateOffset, kQwkDateWidth);
  h.RepTime = Field(block, kQwkTimeOffset, kQwkTimeWidth);
  h.RepToName = Field(block, kQwkToOffset, kQwkNameWidth);
  h.RepFromName = Field(block, kQwkFromOffset, kQwkNameWidth);
  h.RepSubject = Field(block, kQwkSubjectOffset, kQwkNameWidth);
  h.RepBlockCount = RepCount(block + kQwkBlockCountOffset, kQwkBlockCountWidth);
  // Blanks and zeros both say the reply answers nothing; a number no message of the base can
  // have names none either.
  const int32_t reply_to = RepCount(block + kQwkReplyToOffset, kQwkReplyToWidth);
  if (reply_to > 0 && reply_to <= kHudsonMaxMsgNumber) {
    h.RepReplyTo = static_cast<uint32_t>(reply_to);
  }
  return h;
}

bool IsHeaderBlock(const uint8_t* block) {
  uint8_t c = block[kDateSeparatorOffset];
  return c == '-' || c == '/' || c == kBoxLine;
}

}  // namespace jolto
