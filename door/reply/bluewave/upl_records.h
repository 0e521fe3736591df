// The reply records of a Blue Wave reply packet: the header and records of BbsId + ".UPL", and
// the records of the older ".UPI" (with its header) and ".NET" that readers before it wrote. Each
// record gives one reply's fields and the name of the member holding its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "door/reply/rep_header.h"

namespace jolto {

// The sizes the records have; a .UPL header may say its records are longer (readers after this
// one may add fields), never shorter.
inline constexpr size_t kUplHeaderSize = 256;
inline constexpr size_t kUplRecordSize = 320;
inline constexpr size_t kUpiHeaderSize = 55;
inline constexpr size_t kUpiRecordSize = 184;
inline constexpr size_t kNetRecordSize = 232;

// The sizes a .UPL header gives for itself and its records: a size of 0, or below the one the
// door knows, is the one it knows.
struct UplLayout {
  size_t header_size = kUplHeaderSize;
  size_t record_size = kUplRecordSize;
};
// header holds at least kUplHeaderSize bytes.
UplLayout DecodeUplLayout(const uint8_t* header);

struct BwReply {
  std::string from;
  std::string to;
  std::string subject;
  std::string area_tag;
  // The member holding the text, as the record names it.
  std::string text_file;
  // Seconds since 1970-01-01 UTC, when the reply was written.
  int64_t written = 0;
  bool inactive = false;  // the reader says not to import it
  bool is_private = false;
  // A file attached, which the door does not take: its name.
  std::optional<std::string> attached;
  uint32_t reply_to = 0;
  std::optional<RepDestination> netmail_to;
};

// record holds kUplRecordSize bytes (the known part of a longer one).
BwReply DecodeUplRecord(const uint8_t* record);
// record holds kUpiRecordSize bytes.
BwReply DecodeUpiRecord(const uint8_t* record);
// record holds kNetRecordSize bytes: a netmail reply, private when its attributes say so.
BwReply DecodeNetRecord(const uint8_t* record);

}  // namespace jolto
