// Coding of the QWK blocks and index entries.
#include "door/qwk/qwk_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "common/coding.h"
#include "common/text.h"

namespace jolto {
namespace {

// Text at a position is cut to its field and never runs past the block's last byte.
void Place(uint8_t* block, size_t offset, size_t width, std::string_view text) {
  size_t n = std::min({text.size(), width, kQwkBlockSize - offset});
  if (n > 0) std::memcpy(block + offset, text.data(), n);  // an empty view may hold no pointer
}

// A number in decimal, placed as text is; built without a string, as every message has three.
void PlaceNumber(uint8_t* block, size_t offset, size_t width, int32_t n) {
  char digits[12];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
  Place(block, offset, width, std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
}

void PlaceUpper(uint8_t* block, size_t offset, size_t width, std::string_view text) {
  size_t n = std::min({text.size(), width, kQwkBlockSize - offset});
  for (size_t i = 0; i < n; ++i) block[offset + i] = static_cast<uint8_t>(UpperChar(text[i]));
}

QwkBlock BlankBlock() {
  QwkBlock block;
  block.fill(' ');
  return block;
}

}  // namespace

QwkBlock EncodeQwkHeader(const QwkHeader& h) {
  static constexpr char kStatus[2][2] = {{' ', '-'}, {'*', '+'}};
  QwkBlock block = BlankBlock();
  uint8_t* b = block.data();
  b[kQwkStatusOffset] = static_cast<uint8_t>(kStatus[h.Private][h.Received]);
  PlaceNumber(b, kQwkNumberOffset, kQwkNumberWidth, h.MsgNumber);
  Place(b, kQwkDateOffset, kQwkDateWidth, h.PostDate);
  Place(b, kQwkTimeOffset, kQwkTimeWidth, h.PostTime);
  PlaceUpper(b, kQwkToOffset, kQwkNameWidth, h.ToName);
  PlaceUpper(b, kQwkFromOffset, kQwkNameWidth, h.FromName);
  Place(b, kQwkSubjectOffset, kQwkNameWidth, h.Subject);
  PlaceNumber(b, kQwkReplyToOffset, kQwkReplyToWidth, h.ReplyTo);
  b[kQwkActiveOffset] = 0xE1;
  b[kQwkAreaOffset] = h.Area;
  b[kQwkAreaOffset + 1] = 0x00;
  b[kQwkTagOffset] = 'E';
  b[kQwkNetStatusOffset] = h.NetStatus ? '*' : ' ';
  return block;
}

void SetQwkBlockCount(uint8_t* header_block, size_t blocks) {
  std::memset(header_block + kQwkBlockCountOffset, ' ', kQwkBlockCountWidth);
  PlaceNumber(header_block, kQwkBlockCountOffset, kQwkBlockCountWidth,
              static_cast<int32_t>(blocks));
}

QwkBlock PacketHeaderBlock() {
  QwkBlock block = BlankBlock();
  Place(block.data(), 0, kQwkBlockSize, kPacketHeaderText);
  return block;
}

std::array<QwkBlock, 2> NetStatusBlocks(const PerArea<bool>& net_status) {
  std::array<QwkBlock, 2> blocks{};
  for (int area = 1; area <= PerArea<bool>::kAreas; ++area) {
    if (!net_status[area]) continue;
    if (area >= 128) {
      blocks[0][static_cast<size_t>(area - 128)] = 1;
    } else {
      blocks[1][static_cast<size_t>(area)] = 1;
    }
  }
  return blocks;
}

uint32_t ToMsbin(int32_t n) {
  if (n == 0) return 0;
  bool negative = n < 0;
  uint32_t m = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  // Normalised so that bit 23 is the highest set: shifted left below it, right above it (the
  // bits shifted out dropped, not rounded), the exponent counting the shifts from 152.
  const int shift = std::countl_zero(m) - 8;
  uint32_t exponent = static_cast<uint32_t>(152 - shift);
  m = shift >= 0 ? m << shift : m >> -shift;
  uint32_t mantissa = m & 0x7FFFFFu;
  if (negative) mantissa += 1u << 23;
  return (exponent << 24) + mantissa;
}

NdxEntry EncodeNdxEntry(uint32_t header_block, uint8_t area) {
  NdxEntry entry{};
  PutU32(entry.data(), ToMsbin(static_cast<int32_t>(header_block)));
  entry[4] = area;
  return entry;
}

}  // namespace jolto
