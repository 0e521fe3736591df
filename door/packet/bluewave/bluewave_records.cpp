// Coding of the Blue Wave packet's records.
#include "door/packet/bluewave/bluewave_records.h"

#include <algorithm>
#include <cstring>

#include "common/coding.h"

namespace jolto {
namespace {

// INF_HEADER
constexpr size_t kInfVersion = 0;
// Offsets build on one another: a field starts where the one before it ends, so changing one size
// moves the fields after it. The records are packed, with words at odd offsets such as 233, so
// they are written field by field.
constexpr size_t kInfReaderFiles = 1;
constexpr size_t kReaderFileSize = 13;
// The five 13-byte names start at offset 1, so the next field starts at 1 + 5 * 13 = 66.
constexpr size_t kInfRegNumber = kInfReaderFiles + kBwReaderFiles * kReaderFileSize;
constexpr size_t kInfMashType = kInfRegNumber + 9;
constexpr size_t kInfLoginName = kInfMashType + 1;
constexpr size_t kInfUserNameSize = 43;
constexpr size_t kInfAliasName = kInfLoginName + kInfUserNameSize;
constexpr size_t kInfPassword = kInfAliasName + kInfUserNameSize;
constexpr size_t kInfPassType = kInfPassword + 21;
constexpr size_t kInfZone = kInfPassType + 1;
constexpr size_t kInfNet = kInfZone + 2;
constexpr size_t kInfNode = kInfNet + 2;
constexpr size_t kInfPoint = kInfNode + 2;
constexpr size_t kInfSysop = kInfPoint + 2;
constexpr size_t kInfSysopSize = 41;
constexpr size_t kInfCtrlFlags = kInfSysop + kInfSysopSize;
constexpr size_t kInfSystemName = kInfCtrlFlags + 2;
constexpr size_t kInfSystemNameSize = 65;
constexpr size_t kInfMaxFreqs = kInfSystemName + kInfSystemNameSize;
constexpr size_t kInfIsQwk = kInfMaxFreqs + 1;
constexpr size_t kInfObsolete = kInfIsQwk + 2;
constexpr size_t kInfUserFlags = kInfObsolete + 4;
// Keywords and filters (10 of 21 bytes each), macros (3 of 80): the reader's, not the door's.
constexpr size_t kInfKeywords = kInfUserFlags + 2;
// Skips the reader's 420 bytes of keywords and filters and 240 of macros: 309 + 420 + 240 = 969.
constexpr size_t kInfNetmailFlags = kInfKeywords + 2 * 10 * 21 + 3 * 80;
constexpr size_t kInfCredits = kInfNetmailFlags + 2;
constexpr size_t kInfDebits = kInfCredits + 2;
constexpr size_t kInfCanForward = kInfDebits + 2;
constexpr size_t kInfHeaderLen = kInfCanForward + 1;
constexpr size_t kInfAreaLen = kInfHeaderLen + 2;
constexpr size_t kInfMixLen = kInfAreaLen + 2;
constexpr size_t kInfFtiLen = kInfMixLen + 2;
constexpr size_t kInfUsesUpl = kInfFtiLen + 2;
constexpr size_t kInfFromToLen = kInfUsesUpl + 1;
constexpr size_t kInfSubjectLen = kInfFromToLen + 1;
constexpr size_t kInfPacketId = kInfSubjectLen + 1;
constexpr size_t kInfPacketIdSize = 9;
constexpr size_t kInfFileListType = kInfPacketId + kInfPacketIdSize;
constexpr size_t kInfAutoMacro = kInfFileListType + 1;
constexpr size_t kInfMaxPacketSize = kInfAutoMacro + 3;
constexpr size_t kInfReserved = kInfMaxPacketSize + 2;
// Fixed points along the chain: a wrong size anywhere before one of them stops the build instead
// of shifting the fields that follow.
static_assert(kInfLoginName == 76 && kInfNetmailFlags == 969 && kInfPacketId == 987);
static_assert(kInfReserved + 228 == kBwInfHeaderSize);

// INF_AREA_INFO
constexpr size_t kAreaNumber = 0;
// Room for five characters and the zero. The index record uses the same size, since its number is
// the key to the area record.
constexpr size_t kAreaNumberSize = 6;
constexpr size_t kAreaTag = kAreaNumber + kAreaNumberSize;
constexpr size_t kAreaTagSize = 21;
constexpr size_t kAreaTitle = kAreaTag + kAreaTagSize;
constexpr size_t kAreaTitleSize = 50;
constexpr size_t kAreaFlags = kAreaTitle + kAreaTitleSize;
constexpr size_t kAreaNetworkType = kAreaFlags + 2;
static_assert(kAreaNetworkType + 1 == kBwInfAreaSize);

// MIX_REC
constexpr size_t kMixNumber = 0;
constexpr size_t kMixTotal = kMixNumber + kAreaNumberSize;
constexpr size_t kMixPersonal = kMixTotal + 2;
constexpr size_t kMixFirstHeader = kMixPersonal + 2;
static_assert(kMixFirstHeader + 4 == kBwMixSize);

// FTI_REC
constexpr size_t kFtiFrom = 0;
// The limits count characters, so each field adds one byte for the zero: 36, 36, 72 and 20 bytes,
// which puts the date at 144 and the message number at 164.
constexpr size_t kFtiNameSize = kBwNameLength + 1;
constexpr size_t kFtiTo = kFtiFrom + kFtiNameSize;
constexpr size_t kFtiSubject = kFtiTo + kFtiNameSize;
constexpr size_t kFtiSubjectSize = kBwSubjectLength + 1;
constexpr size_t kFtiDate = kFtiSubject + kFtiSubjectSize;
constexpr size_t kFtiDateSize = kBwDateLength + 1;
constexpr size_t kFtiNumber = kFtiDate + kFtiDateSize;
constexpr size_t kFtiReplyTo = kFtiNumber + 2;
constexpr size_t kFtiReplyAt = kFtiReplyTo + 2;
constexpr size_t kFtiTextOffset = kFtiReplyAt + 2;
constexpr size_t kFtiTextLength = kFtiTextOffset + 4;
constexpr size_t kFtiFlags = kFtiTextLength + 4;
constexpr size_t kFtiOrigZone = kFtiFlags + 2;
constexpr size_t kFtiOrigNet = kFtiOrigZone + 2;
constexpr size_t kFtiOrigNode = kFtiOrigNet + 2;
static_assert(kFtiOrigNode + 2 == kBwFtiSize);

// A text into its field of a record already zero-filled: as PutCString, without filling again.
// Every message header has four.
void PutText(uint8_t* field, size_t size, std::string_view text) {
  // The last byte is left alone, so the zero from the earlier fill ends the text: a 36-byte field
  // takes at most 35 characters. size must be at least 1, or size - 1 would wrap round.
  const size_t n = std::min(text.size(), size - 1);
  // An empty view may have a null data pointer, which memcpy must not be given even for a length
  // of 0.
  if (n > 0) std::memcpy(field, text.data(), n);
}

}  // namespace

// The array starts zeroed, so fields with no line here, such as the alias, the password and the
// macros, go out as 0.
std::array<uint8_t, kBwInfHeaderSize> EncodeBwInfHeader(const BwInfHeader& h) {
  std::array<uint8_t, kBwInfHeaderSize> r{};
  uint8_t* p = r.data();
  p[kInfVersion] = kBwPacketLevel;
  for (size_t i = 0; i < kBwReaderFiles; ++i) {
    // The slots are fixed: the fifth name goes to 1 + 4 * 13 = 53 even when the names before it
    // are empty.
    PutCString(p + kInfReaderFiles + i * kReaderFileSize, kReaderFileSize, h.reader_files[i]);
  }
  PutCString(p + kInfLoginName, kInfUserNameSize, h.login_name);
  PutU16(p + kInfZone, h.address.Zone);
  PutU16(p + kInfNet, h.address.Net);
  PutU16(p + kInfNode, h.address.Node);
  PutU16(p + kInfPoint, h.address.Point);
  PutCString(p + kInfSysop, kInfSysopSize, h.sysop);
  PutU16(p + kInfCtrlFlags, h.ctrl_flags);
  PutCString(p + kInfSystemName, kInfSystemNameSize, h.system_name);
  PutU16(p + kInfUserFlags, h.user_flags);
  PutU16(p + kInfNetmailFlags, h.netmail_flags);
  PutU16(p + kInfCredits, h.credits);
  PutU16(p + kInfDebits, h.debits);
  // The lengths come from the constants that also size the encoded arrays, so the header cannot
  // disagree with the records that follow it.
  PutU16(p + kInfHeaderLen, kBwInfHeaderSize);
  PutU16(p + kInfAreaLen, kBwInfAreaSize);
  PutU16(p + kInfMixLen, kBwMixSize);
  PutU16(p + kInfFtiLen, kBwFtiSize);
  p[kInfUsesUpl] = 1;
  // This is the limit in characters, 35, not the 36 bytes of the field with its zero.
  p[kInfFromToLen] = kBwNameLength;
  p[kInfSubjectLen] = kBwSubjectLength;
  PutCString(p + kInfPacketId, kInfPacketIdSize, h.packet_id);
  p[kInfFileListType] = h.file_list_type;
  return r;
}

std::array<uint8_t, kBwInfAreaSize> EncodeBwInfArea(const BwInfArea& a) {
  std::array<uint8_t, kBwInfAreaSize> r{};
  uint8_t* p = r.data();
  PutCString(p + kAreaNumber, kAreaNumberSize, a.number);
  PutCString(p + kAreaTag, kAreaTagSize, a.tag);
  PutCString(p + kAreaTitle, kAreaTitleSize, a.title);
  // The flags are BwAreaFlag values combined by OR: an echo area open for posting has 0x0008 +
  // 0x0020 = 0x0028.
  PutU16(p + kAreaFlags, a.flags);
  // network_type 0: the BBS's areas are FidoNet-style, none is a newsgroup.
  return r;
}

// The entry's number must be the same text as in the area's INF record, as it is what ties the two
// together.
std::array<uint8_t, kBwMixSize> EncodeBwMixEntry(const BwMixEntry& e) {
  std::array<uint8_t, kBwMixSize> r{};
  uint8_t* p = r.data();
  PutCString(p + kMixNumber, kAreaNumberSize, e.number);
  PutU16(p + kMixTotal, e.total);
  PutU16(p + kMixPersonal, e.personal);
  // This is a byte offset, not a header count: an area whose first header follows two others has 2
  // * 186 = 372.
  PutU32(p + kMixFirstHeader, e.first_header);
  return r;
}

// Writes into the caller's buffer, which must have room for all 186 bytes, and keeps neither the
// pointer nor the views.
void EncodeBwFtiHeader(const BwFtiHeader& h, uint8_t* p) {
  // This has to come before the texts: PutText adds no zero of its own, so without the fill old
  // bytes would follow a short name.
  std::memset(p, 0, kBwFtiSize);
  PutText(p + kFtiFrom, kFtiNameSize, h.from);
  PutText(p + kFtiTo, kFtiNameSize, h.to);
  PutText(p + kFtiSubject, kFtiSubjectSize, h.subject);
  PutText(p + kFtiDate, kFtiDateSize, h.date);
  PutU16(p + kFtiNumber, h.number);
  PutU16(p + kFtiReplyTo, h.reply_to);
  PutU16(p + kFtiReplyAt, h.reply_at);
  PutU32(p + kFtiTextOffset, h.text_offset);
  PutU32(p + kFtiTextLength, h.text_length);
  PutU16(p + kFtiFlags, h.flags);
  PutU16(p + kFtiOrigZone, h.orig_zone);
  PutU16(p + kFtiOrigNet, h.orig_net);
  PutU16(p + kFtiOrigNode, h.orig_node);
}

}  // namespace jolto
