// Decoding of the Blue Wave reply records.
#include "door/reply/bluewave/upl_records.h"

#include <algorithm>

#include "common/coding.h"

namespace jolto {
namespace {

// Decodes fixed-layout reply records into BwReply, whichever of the three record kinds they come
// from. Offsets are mostly chained, each field starting where the one before ends, and
// static_asserts tie the chains to the record sizes in the header. Each record decoder first calls
// Fields for the names and subject that all kinds share, then fills in what its own layout holds.
// The decoders get a bare pointer and check no length, so the caller must supply a full record.
constexpr size_t kNameSize = 36;
constexpr size_t kSubjectSize = 72;
constexpr size_t kFileNameSize = 13;
constexpr size_t kTagSize = 21;

// UPL_HEADER: registration (10), version (20), major and minor, the reader's name (80), the
// two sizes; then the caller's names, the reader's tear line name, flags and padding, which
// the door has no use for.
constexpr size_t kUplHeaderLen = 10 + 20 + 2 + 80;
// The record length word follows the header length word, which puts them at 114 and 112.
constexpr size_t kUplRecordLen = kUplHeaderLen + 2;
// Adds up the unused tail as well, so a wrong size in any part of the header stops the build.
static_assert(kUplRecordLen + 2 + 44 + 44 + 16 + 36 == kUplHeaderSize);

// UPL_REC
constexpr size_t kUplFrom = 0;
// From here each offset is the previous one plus that field's size, giving 36 here, 72 for the
// subject and 144 for the zone. Changing one size moves every later field.
constexpr size_t kUplTo = kUplFrom + kNameSize;
constexpr size_t kUplSubject = kUplTo + kNameSize;
constexpr size_t kUplDestZone = kUplSubject + kSubjectSize;
constexpr size_t kUplDestNet = kUplDestZone + 2;
constexpr size_t kUplDestNode = kUplDestNet + 2;
constexpr size_t kUplDestPoint = kUplDestNode + 2;
constexpr size_t kUplMsgAttr = kUplDestPoint + 2;
constexpr size_t kUplNetAttr = kUplMsgAttr + 2;
constexpr size_t kUplDate = kUplNetAttr + 2;
constexpr size_t kUplReplyTo = kUplDate + 4;
constexpr size_t kUplFileName = kUplReplyTo + 4;
constexpr size_t kUplTag = kUplFileName + kFileNameSize;
constexpr size_t kUplAreaFlags = kUplTag + kTagSize;
constexpr size_t kUplAttach = kUplAreaFlags + 2;
// Then the reader's own area (6), the network type and the Internet address (100).
constexpr size_t kUplNetDest = kUplAttach + kFileNameSize + 6 + 1;
// Reached as 200 + 13 + 6 + 1 = 220, and the 100 bytes of address end the record at 320.
static_assert(kUplNetDest + 100 == kUplRecordSize);

// Bits of the message attribute word, down to kUplIsReply; the kNet ones after them belong to the
// separate netmail attribute word, where the same value means something else.
constexpr uint16_t kUplInactive = 0x0001;
constexpr uint16_t kUplPrivate = 0x0002;
constexpr uint16_t kUplHasFile = 0x0008;
constexpr uint16_t kUplNetmail = 0x0010;
constexpr uint16_t kUplIsReply = 0x0020;
constexpr uint16_t kNetCrash = 0x0002;
constexpr uint16_t kNetFileAttach = 0x0010;
constexpr uint16_t kNetImmediate = 0x0400;
constexpr uint16_t kNetDirect = 0x1000;

// UPI_REC
constexpr size_t kUpiDate = kSubjectSize + 2 * kNameSize;
constexpr size_t kUpiFileName = kUpiDate + 4;
constexpr size_t kUpiTag = kUpiFileName + kFileNameSize;
constexpr size_t kUpiFlags = kUpiTag + kTagSize;
// The chain runs 144, 148, 161, 182, and two bytes of flags close the record at 184.
static_assert(kUpiFlags + 2 == kUpiRecordSize);
constexpr uint8_t kUpiPrivate = 0x40;

// NET_REC: a FidoNet message header (from, to, subject, date text, then words), the text file,
// the area, the destination's zone and point, and the time.
constexpr size_t kMsgDestNode = 166;
// The net does not sit next to the node, so these header offsets are written out instead of
// chained.
constexpr size_t kMsgDestNet = 174;
constexpr size_t kMsgReplyTo = 184;
constexpr size_t kMsgAttr = 186;
constexpr size_t kNetFileName = 190;
constexpr size_t kNetTag = kNetFileName + kFileNameSize;
constexpr size_t kNetZone = kNetTag + kTagSize;
constexpr size_t kNetPoint = kNetZone + 2;
constexpr size_t kNetDate = kNetPoint + 2;
// Chained from 190: tag at 203, zone at 224, point at 226, time at 228, end at 232.
static_assert(kNetDate + 4 == kNetRecordSize);
constexpr uint16_t kMsgPrivate = 0x0001;
constexpr uint16_t kMsgCrash = 0x0002;
constexpr uint16_t kMsgFileAttach = 0x0010;

// The names and subject every record starts with.
BwReply Fields(const uint8_t* p) {
  BwReply r;
  // The size passed bounds each read, so a field filled to its end without a zero stops there
  // instead of running into the next.
  r.from = GetCString(p, kNameSize);
  r.to = GetCString(p + kNameSize, kNameSize);
  r.subject = GetCString(p + 2 * kNameSize, kSubjectSize);
  return r;
}

int64_t UnixDate(const uint8_t* p) {
  // The cast to a signed 32-bit value comes before the widening, so 0xFFFFFFFF becomes -1 and not
  // 4294967295.
  return static_cast<int32_t>(GetU32(p));
}

}  // namespace

UplLayout DecodeUplLayout(const uint8_t* header) {
  UplLayout layout;
  // A header stating 0 or 100 gives 256, while 300 is kept, so a caller can step over fields added
  // by later readers.
  layout.header_size = std::max<size_t>(GetU16(header + kUplHeaderLen), kUplHeaderSize);
  layout.record_size = std::max<size_t>(GetU16(header + kUplRecordLen), kUplRecordSize);
  return layout;
}

BwReply DecodeUplRecord(const uint8_t* p) {
  BwReply r = Fields(p);
  const uint16_t attr = GetU16(p + kUplMsgAttr);
  const uint16_t net_attr = GetU16(p + kUplNetAttr);
  r.written = UnixDate(p + kUplDate);
  r.text_file = GetCString(p + kUplFileName, kFileNameSize);
  r.area_tag = GetCString(p + kUplTag, kTagSize);
  r.inactive = (attr & kUplInactive) != 0;
  r.is_private = (attr & kUplPrivate) != 0;
  // Without the reply bit the number is ignored and reply_to stays 0, whatever the field holds.
  if ((attr & kUplIsReply) != 0) r.reply_to = GetU32(p + kUplReplyTo);
  // Must precede the netmail branch, which falls back to the subject only when no attached name
  // was set here.
  if ((attr & kUplHasFile) != 0) r.attached = GetCString(p + kUplAttach, kFileNameSize);
  // The address and routing bits count only for netmail; otherwise netmail_to stays empty, which
  // is how a caller tells the two apart. Routing bits 0x1402, for example, set crash, immediate
  // and direct together.
  if ((attr & kUplNetmail) != 0) {
    // Files to attach named in the subject are asked for by the routing bits.
    if ((net_attr & kNetFileAttach) != 0 && !r.attached) r.attached = r.subject;
    r.netmail_to = RepDestination{.zone = GetU16(p + kUplDestZone),
                                  .net = GetU16(p + kUplDestNet),
                                  .node = GetU16(p + kUplDestNode),
                                  .point = GetU16(p + kUplDestPoint),
                                  .crash = (net_attr & kNetCrash) != 0,
                                  .immediate = (net_attr & kNetImmediate) != 0,
                                  .direct = (net_attr & kNetDirect) != 0};
  }
  return r;
}

BwReply DecodeUpiRecord(const uint8_t* p) {
  BwReply r = Fields(p);
  r.written = UnixDate(p + kUpiDate);
  r.text_file = GetCString(p + kUpiFileName, kFileNameSize);
  r.area_tag = GetCString(p + kUpiTag, kTagSize);
  // Reads a single byte, the first of the two that hold the flags.
  r.is_private = (p[kUpiFlags] & kUpiPrivate) != 0;
  return r;
}

BwReply DecodeNetRecord(const uint8_t* p) {
  BwReply r = Fields(p);
  const uint16_t attr = GetU16(p + kMsgAttr);
  r.written = UnixDate(p + kNetDate);
  r.text_file = GetCString(p + kNetFileName, kFileNameSize);
  r.area_tag = GetCString(p + kNetTag, kTagSize);
  r.is_private = (attr & kMsgPrivate) != 0;
  // Taken without a flag to guard it, unlike in the .UPL record, and only 16 bits wide, so no
  // number above 65535 can occur.
  r.reply_to = GetU16(p + kMsgReplyTo);
  // This record has no attachment field of its own, so the subject serves as the file name.
  if ((attr & kMsgFileAttach) != 0) r.attached = r.subject;
  // Set for every record of this kind, with no netmail bit to test. Of the routing choices only
  // crash is read; immediate and direct keep their defaults.
  r.netmail_to = RepDestination{.zone = GetU16(p + kNetZone),
                                .net = GetU16(p + kMsgDestNet),
                                .node = GetU16(p + kMsgDestNode),
                                .point = GetU16(p + kNetPoint),
                                .crash = (attr & kMsgCrash) != 0};
  return r;
}

}  // namespace jolto
