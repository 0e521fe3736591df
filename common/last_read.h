// The caller's record of last-read message numbers in LastRead.Bbs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/bbs_setup.h"
#include "common/host/host.h"

namespace jolto {

inline constexpr size_t kLastReadRecordSize = 400;

// Word n-1 is the last message read in area n; the order of DoorState's per-area values.
using LastReadRecord = std::array<uint16_t, kMessageAreaCount>;

LastReadRecord DecodeLastRead(const uint8_t* record);
std::array<uint8_t, kLastReadRecordSize> EncodeLastRead(const LastReadRecord& record);

// LastRead.Bbs lies in MessageBaseDir, else in RaDir; neither is fatal. The caller's record is
// the one at 400 times the record number; nothing else of the file is read or written.
LastReadRecord ReadLastRead(Host& host, const BbsSetup& setup, int32_t record);
void WriteLastRead(Host& host, const BbsSetup& setup, int32_t record,
                   const LastReadRecord& pointers);

}  // namespace jolto
