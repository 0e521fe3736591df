// The records of a Blue Wave mail packet, as the door writes them: the header of the area list
// BbsId + ".INF" and its area records, the area index ".MIX" and the message headers ".FTI".
// Every record is packed and little-endian, its text fields zero-terminated and zero-filled,
// every byte the door has nothing for 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bbs_setup.h"

namespace jolto {

// The level of the packet format the door writes, and the sizes of its records.
inline constexpr uint8_t kBwPacketLevel = 3;
inline constexpr size_t kBwInfHeaderSize = 1230;
inline constexpr size_t kBwInfAreaSize = 80;
inline constexpr size_t kBwMixSize = 14;
inline constexpr size_t kBwFtiSize = 186;
// What the door accepts in a reply packet's names and subjects, and says so in the header.
inline constexpr size_t kBwNameLength = 35;
inline constexpr size_t kBwSubjectLength = 71;
// The longest date text a message header holds.
inline constexpr size_t kBwDateLength = 19;
inline constexpr size_t kBwReaderFiles = 5;

// INF_AREA_INFO.area_flags.
enum BwAreaFlag : uint16_t {
  kBwScanning = 0x0001,
  kBwAnyName = 0x0004,
  kBwEcho = 0x0008,
  kBwNetmail = 0x0010,
  kBwPost = 0x0020,
  kBwNoPrivate = 0x0040,
  kBwNoPublic = 0x0080,
  kBwNoTagline = 0x0100,
  kBwNoHighBit = 0x0200,
  kBwPersonal = 0x1000,
};

// INF_HEADER.uflags, ctrl_flags and netmail_flags.
inline constexpr uint16_t kBwUserGraphics = 0x0008;
inline constexpr uint16_t kBwUserNotMyMail = 0x0010;
inline constexpr uint16_t kBwNoFileRequests = 0x0002;
inline constexpr uint16_t kBwNetmailCrash = 0x0002;
inline constexpr uint16_t kBwNetmailImmediate = 0x0400;
inline constexpr uint16_t kBwNetmailDirect = 0x1000;

// FTI_REC.flags.
enum BwMessageFlag : uint16_t {
  kBwMsgPrivate = 0x0001,
  kBwMsgCrash = 0x0002,
  kBwMsgRead = 0x0004,
  kBwMsgSent = 0x0008,
  kBwMsgFile = 0x0010,
  kBwMsgKill = 0x0080,
  kBwMsgLocal = 0x0100,
};

struct BwInfHeader {
  std::array<std::string, kBwReaderFiles> reader_files;  // bulletin names, 8.3
  std::string login_name;
  NodeAddress address;
  std::string sysop;
  uint16_t ctrl_flags = 0;
  std::string system_name;
  uint16_t user_flags = 0;
  uint16_t netmail_flags = 0;
  uint16_t credits = 0;
  uint16_t debits = 0;
  std::string packet_id;
  uint8_t file_list_type = 0;  // 0 none, 1 text, 2 ANSI
};

struct BwInfArea {
  std::string number;  // the area number as text, also the index record's key
  std::string tag;
  std::string title;
  uint16_t flags = 0;
};

struct BwMixEntry {
  std::string number;
  uint16_t total = 0;
  uint16_t personal = 0;
  uint32_t first_header = 0;  // offset in the .FTI of the area's first header
};

// The texts are views of the message's header, held only while the record is encoded.
struct BwFtiHeader {
  std::string_view from;
  std::string_view to;
  std::string_view subject;
  std::string_view date;  // display text, at most kBwDateLength characters
  uint16_t number = 0;
  uint16_t reply_to = 0;
  uint16_t reply_at = 0;
  uint32_t text_offset = 0;  // in the .DAT, at the text's leading blank
  uint32_t text_length = 0;  // the leading blank included
  uint16_t flags = 0;
  uint16_t orig_zone = 0;
  uint16_t orig_net = 0;
  uint16_t orig_node = 0;
};

// The header also carries the format level, the record sizes, and that replies come as a .UPL
// with names of 35 and subjects of 71 characters.
std::array<uint8_t, kBwInfHeaderSize> EncodeBwInfHeader(const BwInfHeader& header);
std::array<uint8_t, kBwInfAreaSize> EncodeBwInfArea(const BwInfArea& area);
std::array<uint8_t, kBwMixSize> EncodeBwMixEntry(const BwMixEntry& entry);
// Fills the kBwFtiSize bytes at record.
void EncodeBwFtiHeader(const BwFtiHeader& header, uint8_t* record);

}  // namespace jolto
