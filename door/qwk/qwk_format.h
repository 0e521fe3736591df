// The QWK packet's binary pieces: 128-byte blocks, the message header block, the packet header,
// the trailing net-status blocks, and the MSBIN numbers of the index files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/per_area.h"

namespace jolto {

inline constexpr size_t kQwkBlockSize = 128;
using QwkBlock = std::array<uint8_t, kQwkBlockSize>;

// A message, header included, never spans more blocks than one assembly buffer holds.
inline constexpr size_t kMaxMessageBlocks = 300;
inline constexpr uint8_t kQwkLineEnd = 0xE3;

inline constexpr char kPacketHeaderText[] = "Produced by Jolto - Brandel - Fernwick Software";

// Field offsets and widths of the header block, shared with the reply reader.
inline constexpr size_t kQwkStatusOffset = 0;
inline constexpr size_t kQwkNumberOffset = 1;
inline constexpr size_t kQwkNumberWidth = 7;
inline constexpr size_t kQwkDateOffset = 8;
inline constexpr size_t kQwkDateWidth = 8;
inline constexpr size_t kQwkTimeOffset = 16;
inline constexpr size_t kQwkTimeWidth = 5;
inline constexpr size_t kQwkToOffset = 21;
inline constexpr size_t kQwkFromOffset = 46;
inline constexpr size_t kQwkSubjectOffset = 71;
inline constexpr size_t kQwkNameWidth = 25;
inline constexpr size_t kQwkReplyToOffset = 108;
inline constexpr size_t kQwkReplyToWidth = 8;
inline constexpr size_t kQwkBlockCountOffset = 116;
inline constexpr size_t kQwkBlockCountWidth = 6;
inline constexpr size_t kQwkActiveOffset = 122;
inline constexpr size_t kQwkAreaOffset = 123;
inline constexpr size_t kQwkTagOffset = 126;
inline constexpr size_t kQwkNetStatusOffset = 127;

// The texts are views of the message's header, held only while the block is encoded.
struct QwkHeader {
  bool Private = false;
  bool Received = false;
  int16_t MsgNumber = 0;
  std::string_view PostDate;  // as stored: MM-DD-YY
  std::string_view PostTime;  // as stored: HH:MM
  std::string_view ToName;
  std::string_view FromName;
  std::string_view Subject;  // already the "@zone:net/node" form in a netmail area
  uint16_t ReplyTo = 0;
  uint8_t Area = 0;
  bool NetStatus = false;
};

// The header block with every field but the block count, which FinishQwkMessage fills.
QwkBlock EncodeQwkHeader(const QwkHeader& header);
void SetQwkBlockCount(uint8_t* header_block, size_t blocks);

QwkBlock PacketHeaderBlock();

// Block A flags areas 128..255 (bytes beyond area 200 stay 0), block B areas 1..127 from
// byte 1; byte 0 of block B is 0.
std::array<QwkBlock, 2> NetStatusBlocks(const PerArea<bool>& net_status);

// The four-byte Microsoft binary single of n, as a 32-bit value stored little-endian.
uint32_t ToMsbin(int32_t n);

inline constexpr size_t kNdxEntrySize = 5;
using NdxEntry = std::array<uint8_t, kNdxEntrySize>;
NdxEntry EncodeNdxEntry(uint32_t header_block, uint8_t area);

}  // namespace jolto
