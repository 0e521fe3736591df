// The Hudson message base: record coding, the shared open set, reading, received-marking and
// the locked append.
#include "common/hudson_base.h"

#include <algorithm>
#include <utility>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {

namespace {

// HudsonMsgInfo
constexpr size_t kInfoLowMsg = 0;
constexpr size_t kInfoHighMsg = 2;
constexpr size_t kInfoTotalActive = 4;
constexpr size_t kInfoActivePerArea = 6;
// Three words and then 200 area counters of two bytes: 6 + 400 gives a record of 406 bytes.
static_assert(kInfoActivePerArea + 2 * 200 == HudsonMsgInfo::kSize);

// HudsonMsgIdx
constexpr size_t kIdxMsgNumber = 0;
constexpr size_t kIdxArea = 2;
static_assert(kIdxArea + 1 == HudsonMsgIdx::kSize);

// HudsonMsgHdr
constexpr size_t kHdrMsgNumber = 0;
constexpr size_t kHdrReplyTo = 2;
constexpr size_t kHdrNextReply = 4;
constexpr size_t kHdrTimesRead = 6;
constexpr size_t kHdrStartBlock = 8;
constexpr size_t kHdrBlockCount = 10;
constexpr size_t kHdrDestNet = 12;
constexpr size_t kHdrDestNode = 14;
constexpr size_t kHdrOrigNet = 16;
constexpr size_t kHdrOrigNode = 18;
constexpr size_t kHdrDestZone = 20;
constexpr size_t kHdrOrigZone = 21;
constexpr size_t kHdrCost = 22;
constexpr size_t kHdrMsgAttr = 24;
constexpr size_t kHdrNetAttr = 25;
constexpr size_t kHdrArea = 26;
// The strings from here on have a length byte before their characters, so each takes its width
// plus one: the time at 27 fills 6 bytes, and the date follows at 33.
constexpr size_t kHdrPostTime = 27;
constexpr size_t kPostTimeWidth = 5;
constexpr size_t kHdrPostDate = 33;
constexpr size_t kPostDateWidth = 8;
constexpr size_t kHdrToName = 42;
constexpr size_t kNameWidth = 35;
constexpr size_t kHdrFromName = 78;
constexpr size_t kHdrSubject = 114;
constexpr size_t kSubjectWidth = 72;
// The subject is the last field: 114 + 1 + 72 makes the header 187 bytes long.
static_assert(kHdrSubject + 1 + kSubjectWidth == HudsonMsgHdr::kSize);

static_assert(1 + kNameWidth == HudsonMsgToIdx::kSize);
static_assert(1 + kHudsonTextRecordChars == kHudsonTextRecordSize);

// Beyond the MsgInfo record (offsets 0..405): locked by every appender, never read or written.
constexpr uint32_t kLockOffset = 407;

// Texts for the reads of FindLinkTarget: the first for a failed seek, the second for a failed
// read.
constexpr IoErrorTexts kLinkHeaderTexts{"MsgHdr.Bbs seek", "Error reading MsgHdr.Bbs"};
constexpr IoErrorTexts kLinkIndexTexts{"Error seeking MsgIdx.Bbs", "Error reading MsgIdx.Bbs"};

// StartBlock is a word, so text records past this one cannot be addressed.
constexpr uint64_t kMaxTextRecord = 0xFFFF;
// More text than that is certain not to fit; buffering stops there.
constexpr size_t kMaxTextChars = (kMaxTextRecord + 1) * kHudsonTextRecordChars;
}  // namespace

HudsonMsgInfo HudsonMsgInfo::Decode(const uint8_t* p) {
  HudsonMsgInfo info;
  info.LowMsg = GetU16(p + kInfoLowMsg);
  info.HighMsg = GetU16(p + kInfoHighMsg);
  info.TotalActive = GetU16(p + kInfoTotalActive);
  for (size_t i = 0; i < info.ActivePerArea.size(); ++i) {
    // Element i counts area i + 1: area 1 lies at offset 6 and area 200 at 404.
    info.ActivePerArea[i] = GetU16(p + kInfoActivePerArea + 2 * i);
  }
  return info;
}

void HudsonMsgInfo::Encode(uint8_t* p) const {
  PutU16(p + kInfoLowMsg, LowMsg);
  PutU16(p + kInfoHighMsg, HighMsg);
  PutU16(p + kInfoTotalActive, TotalActive);
  for (size_t i = 0; i < ActivePerArea.size(); ++i) {
    PutU16(p + kInfoActivePerArea + 2 * i, ActivePerArea[i]);
  }
}

HudsonMsgIdx HudsonMsgIdx::Decode(const uint8_t* p) {
  HudsonMsgIdx idx;
  // The index keeps the message number as a signed word while the header keeps it unsigned, so
  // code that compares the two must cast first.
  idx.MsgNumber = GetI16(p + kIdxMsgNumber);
  idx.Area = p[kIdxArea];
  return idx;
}

void HudsonMsgIdx::Encode(uint8_t* p) const {
  PutI16(p + kIdxMsgNumber, MsgNumber);
  p[kIdxArea] = Area;
}

HudsonMsgHdr HudsonMsgHdr::Decode(const uint8_t* p) {
  HudsonMsgHdr h;
  h.DecodeFrom(p);
  return h;
}

// Split in two so that a scan can take the numbers alone through ReadHeaderNumbers and leave the
// strings undecoded.
void HudsonMsgHdr::DecodeFrom(const uint8_t* p) {
  DecodeNumbers(p);
  DecodeStrings(p);
}

// Leaves the string fields as they were, so a header object used again still holds the strings of
// the record decoded before.
void HudsonMsgHdr::DecodeNumbers(const uint8_t* p) {
  MsgNumber = GetU16(p + kHdrMsgNumber);
  ReplyTo = GetU16(p + kHdrReplyTo);
  NextReply = GetU16(p + kHdrNextReply);
  TimesRead = GetU16(p + kHdrTimesRead);
  StartBlock = GetU16(p + kHdrStartBlock);
  BlockCount = GetU16(p + kHdrBlockCount);
  DestNet = GetU16(p + kHdrDestNet);
  DestNode = GetU16(p + kHdrDestNode);
  OrigNet = GetU16(p + kHdrOrigNet);
  OrigNode = GetU16(p + kHdrOrigNode);
  DestZone = p[kHdrDestZone];
  OrigZone = p[kHdrOrigZone];
  Cost = GetU16(p + kHdrCost);
  MsgAttr = p[kHdrMsgAttr];
  NetAttr = p[kHdrNetAttr];
  Area = p[kHdrArea];
}

void HudsonMsgHdr::DecodeStrings(const uint8_t* p) {
  AssignPString(p + kHdrPostTime, kPostTimeWidth, &PostTime);
  AssignPString(p + kHdrPostDate, kPostDateWidth, &PostDate);
  AssignPString(p + kHdrToName, kNameWidth, &ToName);
  AssignPString(p + kHdrFromName, kNameWidth, &FromName);
  AssignPString(p + kHdrSubject, kSubjectWidth, &Subject);
}

// Reads the name in place from a raw header record. The view is good only as long as the bytes at
// p are, which for a record from a scan's window means until that window is filled again.
std::string_view HudsonMsgHdr::ToNameIn(const uint8_t* p) {
  return PStringView(p + kHdrToName, kNameWidth);
}

std::string_view HudsonMsgHdr::FromNameIn(const uint8_t* p) {
  return PStringView(p + kHdrFromName, kNameWidth);
}

// Must stay the mirror of DecodeNumbers and DecodeStrings: a field added to one side only would be
// lost or zeroed when a record is written.
void HudsonMsgHdr::Encode(uint8_t* p) const {
  PutU16(p + kHdrMsgNumber, MsgNumber);
  PutU16(p + kHdrReplyTo, ReplyTo);
  PutU16(p + kHdrNextReply, NextReply);
  PutU16(p + kHdrTimesRead, TimesRead);
  PutU16(p + kHdrStartBlock, StartBlock);
  PutU16(p + kHdrBlockCount, BlockCount);
  PutU16(p + kHdrDestNet, DestNet);
  PutU16(p + kHdrDestNode, DestNode);
  PutU16(p + kHdrOrigNet, OrigNet);
  PutU16(p + kHdrOrigNode, OrigNode);
  p[kHdrDestZone] = DestZone;
  p[kHdrOrigZone] = OrigZone;
  PutU16(p + kHdrCost, Cost);
  p[kHdrMsgAttr] = MsgAttr;
  p[kHdrNetAttr] = NetAttr;
  p[kHdrArea] = Area;
  PutPString(p + kHdrPostTime, kPostTimeWidth, PostTime);
  PutPString(p + kHdrPostDate, kPostDateWidth, PostDate);
  PutPString(p + kHdrToName, kNameWidth, ToName);
  PutPString(p + kHdrFromName, kNameWidth, FromName);
  PutPString(p + kHdrSubject, kSubjectWidth, Subject);
}

HudsonMsgToIdx HudsonMsgToIdx::Decode(const uint8_t* p) {
  return HudsonMsgToIdx{GetPString(p, kNameWidth)};
}

void HudsonMsgToIdx::Encode(uint8_t* p) const {
  PutPString(p, kNameWidth, ToName);
}

std::string DecodeTextRecord(const uint8_t* p) {
  return GetPString(p, kHudsonTextRecordChars);
}

// EncodeMessage passes at most kHudsonTextRecordChars characters, so a text is split before it
// gets here.
void EncodeTextRecord(std::string_view chars, uint8_t* p) {
  PutPString(p, kHudsonTextRecordChars, chars);
}

// Opens nothing yet. File names are appended to dir directly, so it has to end with its separator.
MessageBase::MessageBase(Host& host, std::string dir, bool locking)
    : host_(host), dir_(std::move(dir)), locking_(locking) {}

// Opens the five files for sharing with other lines, MsgInfo.Bbs first. A file that cannot be
// opened after the retries goes to FatalError, so no caller has to handle a base that is half
// open.
void MessageBase::OpenMessageBase(Access access) {
  const OpenMode mode = access == Access::kReadOnly ? OpenMode::kRead : OpenMode::kReadWrite;
  auto open = [this, mode](const char* name, std::unique_ptr<File>* file) {
    return OpenWithRetry(host_.env, dir_ + name, mode, ShareMode::kDenyNone, host_.retry, file);
  };
  if (!open("MsgInfo.Bbs", &info_file_)) FatalError("Unable to reset MsgInfo.Bbs file");
  struct Tail {
    const char* name;
    std::unique_ptr<File>* file;
  };
  for (const Tail& t : {Tail{"MsgIdx.Bbs", &idx_file_}, Tail{"MsgHdr.Bbs", &hdr_file_},
                        Tail{"MsgTxt.Bbs", &txt_file_}, Tail{"MsgToIdx.Bbs", &toidx_file_}}) {
    if (!open(t.name, t.file)) FatalError(std::string("Error resetting ") + t.name);
  }
  // The methods below seek to their own offsets, so these seeks serve to report a file that cannot
  // be positioned while the base is being opened.
  CheckIo(idx_file_->SeekEnd(), "Error seeking EOF MsgIdx.Bbs");
  CheckIo(hdr_file_->SeekEnd(), "Error seeking EOF MsgHdr.Bbs");
  CheckIo(txt_file_->SeekEnd(), "Error seeking EOF MsgTxt.Bbs");
  CheckIo(toidx_file_->SeekEnd(), "Error seeking EOF MsgToIdx.Bbs");
}

// Needs all five files open, since each handle is used without a null check.
void MessageBase::CloseMessageBase() {
  auto close = [](std::unique_ptr<File>& file, const char* text) {
    // The handle is released before the status is checked, so a failed close does not leave a
    // stale File behind.
    Status s = file->Close();
    file.reset();
    CheckIo(s, text);
  };
  close(idx_file_, "Error closing MsgIdx.Bbs");
  close(hdr_file_, "Error closing MsgHdr.Bbs");
  close(txt_file_, "Error closing MsgTxt.Bbs");
  close(toidx_file_, "Error closing MsgToIdx.Bbs");
  close(info_file_, "Error closing MsgInfo.Bbs");
}

// Replaces info_ as a whole with what is on disk. The counters are certain to stay current only
// while the lock of LockMsgInfo is held.
void MessageBase::ReadMsgInfo() {
  std::array<uint8_t, HudsonMsgInfo::kSize> rec{};
  CheckIo(info_file_->Seek(0), "Error reading MsgInfo.Bbs");
  CheckIo(info_file_->ReadExact(rec.data(), rec.size()), "Error reading MsgInfo.Bbs");
  info_ = HudsonMsgInfo::Decode(rec.data());
}

// Takes the one-byte lock that keeps appenders apart. Without locking this and UnlockMsgInfo do
// nothing, so BeginMessage and FinishMessage can call them either way.
void MessageBase::LockMsgInfo() {
  if (!locking_) return;
  if (LockWithRetry(host_.env, *info_file_, kLockOffset, 1, host_.retry) != 0) {
    FatalError("Error Locking MsgInfo.Bbs");
  }
}

void MessageBase::UnlockMsgInfo() {
  if (!locking_) return;
  if (UnlockRegion(*info_file_, kLockOffset, 1) != 0) FatalError("Unexpected error unlocking file");
}

// Starts a message: clears what the last one left, then takes the lock, which stays held while the
// text is streamed and until FinishMessage releases it. Header fields and the link target must be
// set after this call, because it resets them.
void MessageBase::BeginMessage(const NodeAddress& origin) {
  header_ = HudsonMsgHdr{};
  header_.OrigZone = static_cast<uint8_t>(origin.Zone);
  header_.OrigNet = origin.Net;
  header_.OrigNode = origin.Node;
  // Zero stands for a message that answers none; FindLinkTarget then looks for nothing.
  link_to_ = 0;
  text_.clear();
  text_overflow_ = false;

  // The lock comes before the read: counters read first could be out of date by the time the lock
  // is granted, and two messages could get the same number.
  LockMsgInfo();
  ReadMsgInfo();
  // Without the lock another line may append while the text is streamed: the tail is checked
  // right before the writes instead.
  if (locking_) CheckTail();
}

// A character that finds the buffer full is dropped without an error here; the flag makes
// AppendMessage refuse the whole message as kBaseFull, so a shortened text is never posted.
void MessageBase::AppendTextChar(char c) {
  if (text_.size() >= kMaxTextChars) {
    text_overflow_ = true;
    return;
  }
  text_.push_back(c);
}

void MessageBase::AppendText(std::string_view text) {
  // Cannot wrap below zero, because both append methods keep text_ at or under kMaxTextChars. With
  // room for 10 characters, a piece of 12 stores 10 and raises the overflow flag.
  const size_t room = kMaxTextChars - text_.size();
  if (text.size() > room) {
    text_overflow_ = true;
    text = text.substr(0, room);
  }
  text_.append(text);
}

// Ends what BeginMessage started: posts the buffered text under the header set since then and
// gives the lock back. The text is gone afterwards whatever the result, so a refused message has
// to be streamed again from BeginMessage.
AppendResult MessageBase::FinishMessage(uint8_t area, uint8_t area_type) {
  // Areas are 1..200; a target outside them (a damaged configuration) would count into
  // another field, so it ends the run before anything is written.
  if (area < 1 || area > info_.ActivePerArea.size()) {
    FatalError("Invalid message area " + std::to_string(area));
  }
  // The counters read in BeginMessage may be old by now, as no lock kept other lines out; both
  // they and the file ends are taken afresh.
  if (!locking_) {
    ReadMsgInfo();
    CheckTail();
  }
  const AppendResult result =
      refused_ ? AppendResult::kBaseDamaged : AppendMessage(area, area_type);
  text_.clear();
  // Released only after the writes and a possible undo, so the next appender does not meet a
  // half-written tail.
  UnlockMsgInfo();
  return result;
}

// Works out where the records go from the file sizes in before_, checks the limits, fills and
// encodes all the records in memory, and only then writes. A failed write is undone and the
// counters in info_ are put back.
AppendResult MessageBase::AppendMessage(uint8_t area, uint8_t area_type) {
  failure_.clear();
  const bool echomail = area_type == kEchomailArea;
  const bool netmail = area_type == kNetmailArea;
  // A MsgTxt.Bbs cut off inside a record that a header still refers to must not leave the new
  // text sharing a record with old bytes: start at the next boundary.
  const uint64_t start = (before_.txt + kHudsonTextRecordSize - 1) / kHudsonTextRecordSize;
  // A start beyond the last usable record is held at 65536, which fits the type and still fails
  // the limit check below. The rounding above means that a text file of two whole records and one
  // byte gives start 3.
  start_block_ = static_cast<uint32_t>(std::min<uint64_t>(start, kMaxTextRecord + 1));
  // The new message's record number, counted from zero: an index of 30 bytes holds 10 entries, so
  // the new one is record 10. This is the number a side list stores.
  const uint64_t idx_record = before_.idx / HudsonMsgIdx::kSize;

  // Every limit is checked before the first write, so a message that does not fit leaves the
  // base exactly as it was.
  const size_t text_records = (text_.size() + kHudsonTextRecordChars - 1) / kHudsonTextRecordChars;
  // With start 10 and three text records the last is 12. An empty text counts as ending at its
  // start, so it too is refused once the start cannot be addressed.
  const uint64_t last_record = start_block_ + (text_records > 0 ? text_records - 1 : 0);
  // The record number matters only for echomail and netmail, whose side lists store it in a word;
  // a local message may lie beyond that limit.
  if (text_overflow_ || info_.HighMsg >= kHudsonMaxMsgNumber || last_record > kMaxTextRecord ||
      ((echomail || netmail) && idx_record > kMaxSideListRecord)) {
    return AppendResult::kBaseFull;
  }

  // Searched before StampMessage raises HighMsg, so the bound in FindLinkTarget is still that of
  // the messages already posted. Without a match ReplyTo is left alone.
  const std::optional<uint64_t> answered = FindLinkTarget(area);
  if (answered) header_.ReplyTo = link_to_;
  // StampMessage changes info_ in place; this copy is what UndoAppend writes back and what info_
  // returns to after a failure.
  const HudsonMsgInfo old_info = info_;
  StampMessage(area, echomail, netmail, text_records);
  MessageRecords records;
  EncodeMessage(text_records, &records);
  // Raised before the write and whatever its outcome, so that scans over this base drop their
  // windows even after a failed or undone append.
  ++writes_;
  SideListWrite side;
  bool info_written = false;
  if (!WriteMessage(records, echomail, netmail, idx_record, &side, &info_written)) {
    UndoAppend(side, info_written, old_info);
    info_ = old_info;
    return AppendResult::kWriteFailed;
  }
  if (echomail) echomail_entered_ = true;
  if (netmail) netmail_entered_ = true;
  // Only once the new message is counted: a process killed before leaves the answered message
  // unlinked, never pointing at a message the next check may cut.
  if (answered) LinkAnswered(*answered);
  // Hands on the sizes the files should now have: 3 bytes more of index, 187 of header, 36 of
  // to-index, and a text file that ends with the new message's last record.
  SawWholeTail(Sizes{before_.idx + HudsonMsgIdx::kSize, before_.hdr + HudsonMsgHdr::kSize,
                     (uint64_t{start_block_} + text_records) * kHudsonTextRecordSize,
                     before_.toidx + HudsonMsgToIdx::kSize});
  return AppendResult::kPosted;
}

// Numbers rise with the record number, so the message is searched by halves among the whole
// records; in a base where they do not rise it may not be found, and nothing is linked.
std::optional<uint64_t> MessageBase::FindLinkTarget(uint8_t area) {
  // A number above HighMsg cannot belong to a posted message, so no file is read for it.
  if (link_to_ == 0 || link_to_ > info_.HighMsg) return std::nullopt;
  uint64_t low = 0;
  // The search covers records low up to but not including high; the division leaves out a header
  // cut off at the end. Among numbers 1, 3, 5, 7 a search for 7 reads record 2 (5, too low) and
  // then record 3. A search for 4 reads records 2 and 1 and ends with low equal to high.
  uint64_t high = before_.hdr / HudsonMsgHdr::kSize;
  HudsonMsgHdr h;
  while (low < high) {
    const uint64_t mid = low + (high - low) / 2;
    ReadHeader(static_cast<uint32_t>(mid), &h, kLinkHeaderTexts);
    if (h.MsgNumber < link_to_) {
      low = mid + 1;
    } else if (h.MsgNumber > link_to_) {
      high = mid;
    } else {
      // The index entry must agree with the header, and the message must be undeleted and in the
      // area of the answer; otherwise the answer is posted without a link. The number is cast just
      // as EncodeMessage casts it for the index.
      const HudsonMsgIdx idx = ReadIndex(mid, kLinkIndexTexts);
      const bool linkable = (h.MsgAttr & kMsgDeleted) == 0 && h.Area == area &&
                            idx.MsgNumber == static_cast<int16_t>(link_to_) && idx.Area == area;
      return linkable ? std::optional<uint64_t>(mid) : std::nullopt;
    }
  }
  return std::nullopt;
}

// The link fields are read afresh and written back together, ReplyTo as it was: a write cut short
// in its first half then leaves NextReply whole, never half of the new number.
void MessageBase::LinkAnswered(uint64_t record) {
  // Reads the first six bytes of the header: MsgNumber, ReplyTo and NextReply. Record 10 starts at
  // 1870, and the write below goes to 1872.
  const uint64_t at = record * HudsonMsgHdr::kSize + kHdrMsgNumber;
  std::array<uint8_t, kHdrNextReply + 2> fields{};
  Status st = hdr_file_->Seek(at);
  if (st.ok()) st = hdr_file_->ReadExact(fields.data(), fields.size());
  // Keeps the code and adds words, because the notice at the end is built from this status.
  if (!st.ok()) st = Status(st.code(), "MsgHdr.Bbs read");
  // Another answer came first, or the record is no longer the message found.
  if (st.ok() && (GetU16(fields.data() + kHdrNextReply) != 0 ||
                  GetU16(fields.data() + kHdrMsgNumber) != link_to_)) {
    return;
  }
  if (st.ok()) {
    PutU16(fields.data() + kHdrNextReply, header_.MsgNumber);
    // Counted before the attempt, as even a failed write may have changed bytes that a scan has
    // buffered.
    ++writes_;
    st = hdr_file_->Seek(at + kHdrReplyTo);
    // Four bytes from offset 2 cover ReplyTo and NextReply; the message number is not rewritten.
    if (st.ok()) st = hdr_file_->Write(fields.data() + kHdrReplyTo, 4);
    if (!st.ok()) st = Status(st.code(), "MsgHdr.Bbs write");
  }
  if (st.ok()) return;
  // The new message is posted and names the one it answers; only the way back is missing.
  const std::string line = "Message " + std::to_string(header_.MsgNumber) +
                           " posted without the link from message " + std::to_string(link_to_) +
                           " to it: " + CodeText(st, st.message());
  // The failure is told to the sysop and not returned, so AppendMessage still reports kPosted.
  host_.notice.LocalNotice(line);
  if (log_ != nullptr) log_->LocalNotice(line);
}

// Fills in what is known only at posting time: text position, flags, area and number, and counts
// the message in info_. Changes memory only; AppendMessage has checked the limits and saved the
// old counters before this.
void MessageBase::StampMessage(uint8_t area, bool echomail, bool netmail, size_t text_records) {
  // The cast loses nothing, since AppendMessage refuses a start above 65535.
  header_.StartBlock = static_cast<uint16_t>(start_block_);
  header_.BlockCount = static_cast<uint16_t>(text_records);
  // Bits already set in MsgAttr are kept; the kind of area only adds to them.
  if (echomail) header_.MsgAttr |= kMsgEchoUnsent;
  if (netmail) header_.MsgAttr |= kMsgNetmail;
  header_.Area = area;
  // Forces dashes between the parts of the date, so 12/31/99 becomes 12-31-99. The length test
  // leaves a short or empty date without a write past its end.
  for (size_t pos : {size_t{2}, size_t{5}}) {
    if (header_.PostDate.size() > pos) header_.PostDate[pos] = '-';
  }
  // The new number is one above the highest, read under the lock or just before the writes.
  // AppendMessage has already turned away a base whose HighMsg reached kHudsonMaxMsgNumber.
  info_.HighMsg = static_cast<uint16_t>(info_.HighMsg + 1);
  header_.MsgNumber = info_.HighMsg;
  info_.TotalActive = static_cast<uint16_t>(info_.TotalActive + 1);
  // Area 1 is element 0. The range check in FinishMessage keeps this index inside the array.
  uint16_t& area_count = info_.ActivePerArea[area - 1u];
  area_count = static_cast<uint16_t>(area_count + 1);
}

// Has to follow StampMessage, because it encodes header_ and info_ as they stand. With everything
// encoded beforehand, only file operations are left between the first write and the last.
void MessageBase::EncodeMessage(size_t text_records, MessageRecords* records) {
  records->text.resize(text_records * kHudsonTextRecordSize);
  for (size_t i = 0; i < text_records; ++i) {
    // The last piece may be shorter than a record; its length byte tells how much of it counts.
    // One character more than a full record therefore takes two records.
    EncodeTextRecord(
        std::string_view(text_).substr(i * kHudsonTextRecordChars, kHudsonTextRecordChars),
        records->text.data() + i * kHudsonTextRecordSize);
  }
  HudsonMsgIdx{static_cast<int16_t>(header_.MsgNumber), header_.Area}.Encode(records->idx.data());
  header_.Encode(records->hdr.data());
  HudsonMsgToIdx{header_.ToName}.Encode(records->toidx.data());
  info_.Encode(records->info.data());
}

// The text first and the counters last: a process killed between two writes leaves a tail the
// next append's check can tell from finished messages.
bool MessageBase::WriteMessage(const MessageRecords& records, bool echomail, bool netmail,
                               uint64_t idx_record, SideListWrite* side, bool* info_written) {
  // Notes the text of a failed step. The chain below stops at the first failure, so failure_ names
  // that one.
  auto step = [this](const Status& st, std::string_view what) {
    if (!st.ok()) failure_ = CodeText(st, what);
    return st.ok();
  };
  const size_t n = records.text.size() / kHudsonTextRecordSize;
  // The text goes out in two writes, all but the last record and then the last alone. Three
  // records make a write of two and a write of one; a single record skips the first write, and an
  // empty text leaves MsgTxt.Bbs untouched.
  const size_t full_bytes = n > 1 ? (n - 1) * kHudsonTextRecordSize : 0;
  // The order matters to readers as well: ReadIndexChunk takes an entry as complete once its
  // to-index record exists, so that record is written after text, index and header.
  const bool written =
      (n == 0 ||
       step(txt_file_->Seek(uint64_t{start_block_} * kHudsonTextRecordSize), "MsgTxt bbs seek")) &&
      (n < 2 ||
       step(txt_file_->Write(records.text.data(), full_bytes), "MsgTxt.Bbs write error")) &&
      (n == 0 || step(txt_file_->Write(records.text.data() + full_bytes, kHudsonTextRecordSize),
                      "MsgTxt.Bbs write")) &&
      step(idx_file_->Seek(before_.idx), "MsgIdx.Bbs seek") &&
      step(idx_file_->Write(records.idx.data(), records.idx.size()), "MsgIdx.Bbs write") &&
      step(hdr_file_->Seek(before_.hdr), "MsgHdr.Bbs seek") &&
      step(hdr_file_->Write(records.hdr.data(), records.hdr.size()), "MsgHdr.Bbs write") &&
      step(toidx_file_->Seek(before_.toidx), "MsgToIdx.Bbs seek") &&
      step(toidx_file_->Write(records.toidx.data(), records.toidx.size()), "MsgToIdx write");
  if (!written) return false;
  // The side list comes before the counters, so a list that cannot be written stops the message
  // before it is counted.
  if ((echomail || netmail) && !AppendSideList(echomail ? "ECHOMAIL.BBS" : "NETMAIL.BBS",
                                               static_cast<uint16_t>(idx_record), side)) {
    return false;
  }
  // The flag below is raised before the write and not after it, so counters that were only partly
  // written are restored too.
  if (!step(info_file_->Seek(0), "Error seeking MsgInfo.Bbs")) return false;
  *info_written = true;
  return step(info_file_->Write(records.info.data(), records.info.size()),
              "Error writing MsgInfo.Bbs");
}

// Takes back a failed append, counters first and text last, the reverse of the writing order. It
// goes on after a failure of its own and gathers the names of the files it could not restore.
void MessageBase::UndoAppend(const SideListWrite& side, bool info_written,
                             const HudsonMsgInfo& old_info) {
  std::vector<std::string> left;
  if (info_written) {
    std::array<uint8_t, HudsonMsgInfo::kSize> rec{};
    old_info.Encode(rec.data());
    if (!info_file_->Seek(0).ok() || !info_file_->Write(rec.data(), rec.size()).ok()) {
      left.push_back("MsgInfo.Bbs");
    }
  }
  // A list that this append created is removed; one that was there before is cut back to its
  // former size. A list that was opened but not yet written needs neither.
  if (side.created) {
    if (!host_.env.RemoveFile(side.path).ok()) left.push_back(side.name);
  } else if (side.written) {
    std::unique_ptr<File> file;
    // The list is opened again because AppendSideList has closed its own handle, also on its
    // failure paths.
    bool undone = OpenWithRetry(host_.env, side.path, OpenMode::kReadWrite, ShareMode::kDenyNone,
                                host_.retry, &file) &&
                  file->Truncate(side.size).ok();
    if (file && !file->Close().ok()) undone = false;
    if (!undone) left.push_back(side.name);
  }
  struct Cut {
    File& file;
    uint64_t size;
    const char* name;
  };
  for (const Cut& c :
       {Cut{*toidx_file_, before_.toidx, "MsgToIdx.Bbs"},
        Cut{*hdr_file_, before_.hdr, "MsgHdr.Bbs"}, Cut{*idx_file_, before_.idx, "MsgIdx.Bbs"},
        Cut{*txt_file_, before_.txt, "MsgTxt.Bbs"}}) {
    uint64_t size = 0;
    // A file that still has its old size was not reached by the append and is left alone. One
    // whose size cannot be read counts as not undone.
    if (!c.file.Size(&size).ok() || (size != c.size && !c.file.Truncate(c.size).ok())) {
      left.push_back(c.name);
    }
  }
  if (left.empty()) return;
  // The next append's check repairs what is left.
  failure_ += "; not undone in";
  // Two leftovers give a text that ends in "; not undone in MsgHdr.Bbs, MsgIdx.Bbs".
  for (size_t i = 0; i < left.size(); ++i) failure_ += (i == 0 ? " " : ", ") + left[i];
}

// Adds the message's record number to the end of a side list as one word. What it has done so far
// is kept in *write, which UndoAppend needs after a failure here or in the counter write that
// follows.
bool MessageBase::AppendSideList(const std::string& name, uint16_t record, SideListWrite* write) {
  write->name = name;
  write->path = dir_ + name;
  std::unique_ptr<File> file;
  // Opened first and created only when the open finds no file: the same outcome as looking
  // before opening, in fewer calls on a path taken once per posted message.
  Status opened;
  if (!OpenWithRetry(host_.env, write->path, OpenMode::kReadWrite, ShareMode::kDenyNone,
                     host_.retry, &file, &opened)) {
    // Only a missing file leads to creating one. After other refusals the list may well exist, and
    // creating it could cost the entries it holds.
    if (opened.code() != kDosFileNotFound && opened.code() != kDosPathNotFound) {
      failure_ = "Unable to open " + name;
      return false;
    }
    Status created = host_.env.Create(write->path, &file);
    if (!created.ok()) {
      failure_ = CodeText(created, "Unable to create " + name);
      return false;
    }
    write->created = true;
  }
  std::array<uint8_t, 2> word{};
  PutU16(word.data(), record);
  // The old size is noted before anything is written: it is both the place of the new entry and
  // the length UndoAppend cuts back to.
  Status st = file->Size(&write->size);
  if (st.ok()) st = file->Seek(write->size);
  if (!st.ok()) {
    IgnoreStatus(file->Close(), "the write already failed; that failure is the one reported");
    failure_ = CodeText(st, "Error seeking " + name);
    return false;
  }
  // Raised before the write, since a write that fails may still have left one byte behind.
  write->written = true;
  st = file->Write(word.data(), word.size());
  if (!st.ok()) {
    IgnoreStatus(file->Close(), "the write already failed; that failure is the one reported");
    failure_ = CodeText(st, "Error writing " + name);
    return false;
  }
  // A failed close counts as a failed append, as the entry may not have reached the file.
  st = file->Close();
  if (!st.ok()) {
    failure_ = CodeText(st, "Error closing " + name);
    return false;
  }
  return true;
}

// Reads straight from the file, not through a scan's window, so FindLinkTarget sees what is on
// disk now. The product is taken in 64 bits so that a high record number does not wrap.
void MessageBase::ReadHeader(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts) {
  std::array<uint8_t, HudsonMsgHdr::kSize> rec{};
  CheckIo(hdr_file_->Seek(uint64_t{record} * HudsonMsgHdr::kSize), texts.seek);
  CheckIo(hdr_file_->ReadExact(rec.data(), rec.size()), texts.access);
  out->DecodeFrom(rec.data());
}

void MessageBase::ReadToIdx(uint32_t record, HudsonMsgToIdx* out, const IoErrorTexts& texts) {
  std::array<uint8_t, HudsonMsgToIdx::kSize> rec{};
  CheckIo(toidx_file_->Seek(uint64_t{record} * HudsonMsgToIdx::kSize), texts.seek);
  CheckIo(toidx_file_->ReadExact(rec.data(), rec.size()), texts.access);
  *out = HudsonMsgToIdx::Decode(rec.data());
}

void MessageBase::MarkHeaderReceived(uint32_t record) {
  // Only the attribute byte is touched: for record 2 it lies at 2 * 187 + 24 = 398. It is read
  // afresh, so flags set since the header was last read are kept.
  const uint64_t at = uint64_t{record} * HudsonMsgHdr::kSize + kHdrMsgAttr;
  uint8_t attr = 0;
  ++writes_;
  CheckIo(hdr_file_->Seek(at), "MsgHdr.Bbs seek to flag recd");
  CheckIo(hdr_file_->ReadExact(&attr, 1), "Error reading MsgHdr.Bbs");
  attr = static_cast<uint8_t>(attr | kMsgReceived);
  // The read moved the position on by one byte; without this seek the write would land on NetAttr.
  CheckIo(hdr_file_->Seek(at), "MsgHdr.Bbs seek to flag recd");
  CheckIo(hdr_file_->Write(&attr, 1), "Error writing MsgHdr.Bbs");
}

// Replaces the whole to-index record with the fixed name kReceivedToName, so the addressee's name
// no longer stands there. The name in the header is left as it is.
void MessageBase::MarkToIdxReceived(uint32_t record) {
  std::array<uint8_t, HudsonMsgToIdx::kSize> rec{};
  HudsonMsgToIdx{std::string(kReceivedToName)}.Encode(rec.data());
  ++writes_;
  CheckIo(toidx_file_->Seek(uint64_t{record} * HudsonMsgToIdx::kSize),
          "MsgToIdx.Bbs seek to flag recd");
  CheckIo(toidx_file_->Write(rec.data(), rec.size()), "Error writing MsgToIdx.Bbs");
}

// Gives each of the three files its own window, so that moving between index, headers and text
// does not throw away what the others have buffered. It starts level with the base's write count.
MessageBaseScan::MessageBaseScan(MessageBase& base, size_t window_bytes)
    : base_(base),
      writes_seen_(base.writes_),
      idx_(window_bytes),
      hdr_(window_bytes),
      txt_(window_bytes) {}

// Returns a pointer to the bytes at offset, from the buffer where it covers them all. *got is less
// than n only when the file gave too little, which callers must check. The pointer holds until
// this window is filled again or dropped.
const uint8_t* MessageBaseScan::Window::Get(File& file, uint64_t offset, size_t n, size_t* got,
                                            const IoErrorTexts& texts) {
  // With bytes 0 to 99 buffered, 30 bytes at 90 would end at 120, so the window is filled anew
  // from 90 on.
  if (offset < start_ || offset + n > start_ + length_) {
    // Filled from the wanted offset on, so a forward pass reads each byte once.
    buf_.resize(std::max(capacity_, n));
    // Emptied before the seek and read, so the window does not claim bytes of the old range while
    // its buffer is being overwritten.
    length_ = 0;
    CheckIo(file.Seek(offset), texts.seek);
    CheckIo(file.Read(buf_.data(), buf_.size(), &length_), texts.access);
    start_ = offset;
  }
  const size_t skip = static_cast<size_t>(offset - start_);
  *got = std::min(n, length_ - skip);
  return buf_.data() + skip;
}

// Compares write counts to notice changes made through the same MessageBase, such as an append or
// a received mark. Writes by other processes do not raise the count, so bytes already buffered may
// be older than the file.
void MessageBaseScan::DropIfWritten() {
  if (writes_seen_ == base_.writes_) return;
  writes_seen_ = base_.writes_;
  // A repair through this base may have cut text no header refers to.
  txt_size_ = 0;
  idx_.Drop();
  hdr_.Drop();
  txt_.Drop();
}

// Fills *out with up to count entries starting at first. An empty result means that no complete
// entry is there yet.
void MessageBaseScan::ReadIndexChunk(uint32_t first, size_t count, std::vector<HudsonMsgIdx>* out,
                                     const IoErrorTexts& texts) {
  DropIfWritten();
  out->clear();
  // Another line's append writes the to-index record last: an entry past the end of
  // MsgToIdx.Bbs belongs to a message whose header or text may not be there yet, so it waits for
  // a later pass instead of ending this one with a read past the end.
  uint64_t toidx_size = 0;
  CheckIo(base_.toidx_file_->Size(&toidx_size), texts.access);
  const uint64_t complete = toidx_size / HudsonMsgToIdx::kSize;
  if (first >= complete) return;
  // With 10 complete entries, first 8 and count 5, two are read.
  count = static_cast<size_t>(std::min<uint64_t>(count, complete - first));
  size_t got = 0;
  const uint8_t* p = idx_.Get(*base_.idx_file_, uint64_t{first} * HudsonMsgIdx::kSize,
                              count * HudsonMsgIdx::kSize, &got, texts);
  // Whole entries only: 7 bytes give two entries and the last byte is left out.
  for (size_t off = 0; off + HudsonMsgIdx::kSize <= got; off += HudsonMsgIdx::kSize) {
    out->push_back(HudsonMsgIdx::Decode(p + off));
  }
}

// Finds the raw header in the window without decoding it. If the file ends before the record is
// whole, *out becomes an empty header marked as deleted and the result is null.
const uint8_t* MessageBaseScan::HeaderRecord(uint32_t record, HudsonMsgHdr* out,
                                             const IoErrorTexts& texts) {
  DropIfWritten();
  size_t got = 0;
  const uint8_t* p = hdr_.Get(*base_.hdr_file_, uint64_t{record} * HudsonMsgHdr::kSize,
                              HudsonMsgHdr::kSize, &got, texts);
  if (got == HudsonMsgHdr::kSize) return p;
  *out = HudsonMsgHdr{};
  PassOver(record, out, "it has no header in MsgHdr.Bbs");
  return nullptr;
}

// On false *out is still usable: PassOver has marked it deleted and set its text length to zero,
// so a caller that goes on finds no text to read.
bool MessageBaseScan::ReadHeader(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts) {
  const uint8_t* p = HeaderRecord(record, out, texts);
  if (p == nullptr) return false;
  out->DecodeFrom(p);
  if (!TextInside(*out)) {
    PassOver(record, out, "its text lies outside MsgTxt.Bbs");
    return false;
  }
  return true;
}

// The quicker form for passes that need few strings: it decodes the numbers and returns the raw
// record, from which ToNameIn and FromNameIn can read. The strings in *out are not set.
const uint8_t* MessageBaseScan::ReadHeaderNumbers(uint32_t record, HudsonMsgHdr* out,
                                                  const IoErrorTexts& texts) {
  const uint8_t* p = HeaderRecord(record, out, texts);
  if (p == nullptr) return nullptr;
  out->DecodeNumbers(p);
  // Looks only at the text window, so p, which points into the header window, stays good.
  if (!TextInside(*out)) {
    PassOver(record, out, "its text lies outside MsgTxt.Bbs");
    return nullptr;
  }
  return p;
}

bool MessageBaseScan::TextInside(const HudsonMsgHdr& header) {
  const uint64_t start = uint64_t{header.StartBlock} * kHudsonTextRecordSize;
  const uint64_t end = start + uint64_t{header.BlockCount} * kHudsonTextRecordSize;
  // Tries the size already known first, so a pass asks the file for its size only when a text
  // reaches beyond it, as after another line's append. StartBlock 4 with BlockCount 2 needs six
  // whole records.
  if (header.BlockCount == 0 || end <= txt_size_) return true;
  CheckIo(base_.txt_file_->Size(&txt_size_), kExportTextTexts.access);
  if (end <= txt_size_) return true;
  // A record of length 0 ends a text early: one found before the end of the file ends a text
  // that is all there.
  for (uint64_t offset = start; offset + kHudsonTextRecordSize <= txt_size_;
       offset += kHudsonTextRecordSize) {
    size_t got = 0;
    const uint8_t* rec =
        txt_.Get(*base_.txt_file_, offset, kHudsonTextRecordSize, &got, kExportTextTexts);
    // The file became shorter after its size was taken, so the end of the text was not found.
    if (got < kHudsonTextRecordSize) return false;
    if (rec[0] == 0) return true;
  }
  return false;
}

void MessageBaseScan::PassOver(uint32_t record, HudsonMsgHdr* out, const std::string& why) {
  const std::string entry = std::to_string(record);
  // A header that could not be read has number 0, so the notice names only the index entry.
  const std::string what = out->MsgNumber != 0 ? "Message " + std::to_string(out->MsgNumber) +
                                                     " (index entry " + entry + ")"
                                               : "Index entry " + entry;
  base_.host_.notice.LocalNotice(what + " passed over: " + why);
  out->MsgAttr |= kMsgDeleted;
  out->BlockCount = 0;
}

// Joins the records of a text, up to BlockCount of them. A header that was passed over has
// BlockCount 0 and gives an empty text.
void MessageBaseScan::ReadMessageText(const HudsonMsgHdr& header, std::string* text,
                                      const IoErrorTexts& texts) {
  DropIfWritten();
  text->clear();
  uint64_t offset = uint64_t{header.StartBlock} * kHudsonTextRecordSize;
  for (size_t i = 0; i < header.BlockCount; ++i, offset += kHudsonTextRecordSize) {
    size_t got = 0;
    const uint8_t* rec = txt_.Get(*base_.txt_file_, offset, kHudsonTextRecordSize, &got, texts);
    // A short read is no error to the window, so it is turned into one here: the header promises
    // records that the file does not hold.
    if (got < kHudsonTextRecordSize) CheckIo(Status(kDosReadPastEnd), texts.access);
    if (rec[0] == 0) return;
    // The first byte of a record is its length and is skipped. The limit keeps a length byte
    // larger than the record's text from reading into the next record.
    text->append(reinterpret_cast<const char*>(rec + 1),
                 std::min<size_t>(rec[0], kHudsonTextRecordChars));
  }
}

}  // namespace jolto
