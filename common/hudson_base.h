// The BBS's Hudson message base: its record layouts, the open set of five files shared with the
// BBS and the other lines, reading for the export, marking mail received, and appending one new
// message under the MsgInfo.Bbs lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bbs_setup.h"
#include "common/host/env.h"
#include "common/host/host.h"

namespace jolto {

// The counters of the base: the single 406-byte record of MsgInfo.Bbs.
struct HudsonMsgInfo {
  static constexpr size_t kSize = 406;
  uint16_t LowMsg = 0;
  uint16_t HighMsg = 0;
  uint16_t TotalActive = 0;
  std::array<uint16_t, 200> ActivePerArea{};  // [n - 1] counts area n

  bool operator==(const HudsonMsgInfo&) const = default;
  static HudsonMsgInfo Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

// One 3-byte record of MsgIdx.Bbs.
struct HudsonMsgIdx {
  static constexpr size_t kSize = 3;
  int16_t MsgNumber = 0;  // -1: deleted
  uint8_t Area = 0;

  static HudsonMsgIdx Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

// MsgAttr bits.
constexpr uint8_t kMsgDeleted = 0x01;
constexpr uint8_t kMsgNetmail = 0x06;
constexpr uint8_t kMsgPrivate = 0x08;
constexpr uint8_t kMsgReceived = 0x10;
constexpr uint8_t kMsgEchoUnsent = 0x20;
constexpr uint8_t kMsgLocal = 0x40;

// One 187-byte record of MsgHdr.Bbs.
struct HudsonMsgHdr {
  static constexpr size_t kSize = 187;
  uint16_t MsgNumber = 0;
  uint16_t ReplyTo = 0;
  uint16_t NextReply = 0;
  uint16_t TimesRead = 0;
  uint16_t StartBlock = 0;
  uint16_t BlockCount = 0;
  uint16_t DestNet = 0;
  uint16_t DestNode = 0;
  uint16_t OrigNet = 0;
  uint16_t OrigNode = 0;
  uint8_t DestZone = 0;
  uint8_t OrigZone = 0;
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t Area = 0;
  std::string PostTime;  // PString[5] "HH:MM"
  std::string PostDate;  // PString[8] "MM-DD-YY"
  std::string ToName;    // PString[35]
  std::string FromName;  // PString[35]
  std::string Subject;   // PString[72]

  static HudsonMsgHdr Decode(const uint8_t* p);
  // Decode into this header, whose strings keep their memory: the whole record, or its numbers
  // and its five strings apart, for a pass that decodes the strings of few of the headers it
  // looks at.
  void DecodeFrom(const uint8_t* p);
  void DecodeNumbers(const uint8_t* p);
  void DecodeStrings(const uint8_t* p);
  // The names of a header record, read in place.
  static std::string_view ToNameIn(const uint8_t* p);
  static std::string_view FromNameIn(const uint8_t* p);
  // Every byte of the record is written; string bytes past a field's text are zero.
  void Encode(uint8_t* p) const;
};

// One 36-byte record of MsgToIdx.Bbs: the addressee of message i.
struct HudsonMsgToIdx {
  static constexpr size_t kSize = 36;
  std::string ToName;  // PString[35]

  static HudsonMsgToIdx Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

// One 256-byte record of MsgTxt.Bbs: a PString[255] holding a piece of some message's text.
constexpr size_t kHudsonTextRecordSize = 256;
constexpr size_t kHudsonTextRecordChars = 255;
std::string DecodeTextRecord(const uint8_t* p);
void EncodeTextRecord(std::string_view chars, uint8_t* p);

// The to-index name of a message whose addressee has had it.
inline constexpr std::string_view kReceivedToName = "* Received *";
// Told to the caller when a reply cannot be posted because the base has no room for it.
inline constexpr std::string_view kMessageBaseFullText = "Message base is full";

// The highest number a message may get: the index holds numbers as signed 16 bits.
constexpr uint16_t kHudsonMaxMsgNumber = 32767;

// The fixed texts of a fatal seek and of the read or write that follows it; each caller of the
// readers names its own.
struct IoErrorTexts {
  std::string_view seek;
  std::string_view access;
};
inline constexpr IoErrorTexts kExportIndexTexts{"Error seeking MsgIdx.Bbs",
                                                "Error Reading MsgIdxFile"};
inline constexpr IoErrorTexts kPersonalIndexTexts{"Error seeking MsgIdx File",
                                                  "Error reading MsgIdx.Bbs"};
inline constexpr IoErrorTexts kExportHeaderTexts{"MsgHdr seek", "MsgHdr read"};
inline constexpr IoErrorTexts kExportTextTexts{"MsgTxt.Bbs seek", "Error reading MsgTxt.Bbs"};
inline constexpr IoErrorTexts kFlagHeaderTexts{"MsgHdr.Bbs seek to flag recd",
                                               "Error reading MsgHdr.Bbs"};
inline constexpr IoErrorTexts kFlagToIdxTexts{"MsgToIdx.Bbs seek to flag recd",
                                              "Error reading MsgToIdx.Bbs"};

enum class AppendResult {
  kPosted,
  // Nothing was written: the next number would pass kHudsonMaxMsgNumber, or the text (or an
  // index record number a side list must hold) would not fit 16 bits.
  kBaseFull,
  // A write failed part way (a full disk, a file that may not be written): every file the
  // append had written to was cut back to its size before it, so nothing of the message is in
  // the base. FailureText() names the operation that failed, and any file that could not be
  // cut back (the next append's check repairs it).
  kWriteFailed,
  // The base's tail is damaged in a way no repair can be sure of: nothing was written, and
  // nothing will be while it stays so. FailureText() says what was found.
  kBaseDamaged,
};

// The five files of the base, held open from OpenMessageBase to CloseMessageBase. File errors end
// the run through FatalError, except those of an append's writes, which FinishMessage undoes and
// reports.
//
// Every append first checks the tail of the base, so that one torn by a crash (a process
// killed in the middle of an append) is repaired before anything is added to it: records of a
// message that did not reach every index file are cut, a whole message the counters do not
// count yet is counted (and listed for the mail processor when its area needs it), and text
// no header refers to is cut from the end of MsgTxt.Bbs. What was repaired is one line, given
// as a local notice and to the log sink.
//
// Without the lock such a tail may as well be another line's append in progress, which a
// repair would cut away. Text alone past the counted messages, written to within the last
// minute or growing while it is looked at, is left as it is, and the message goes after it; the
// first such tail of a run is told in one line, as a repair is. Records past them are waited
// for, until the other line has made its message whole (the new one then follows it) or they
// and the counters have stood still for five seconds (they are then repaired).
class MessageBase {
 public:
  // dir is the message base directory, ending in the separator. Locking is decided by the door
  // at start-up; with it off the append runs unguarded.
  MessageBase(Host& host, std::string dir, bool locking);
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // kReadOnly opens every file read-only, for a reader that never writes the base (and may
  // have no right to): whatever would write is then refused by the files themselves.
  enum class Access { kReadWrite, kReadOnly };
  void OpenMessageBase(Access access = Access::kReadWrite);
  void CloseMessageBase();

  // Also receives the line saying what a repair of the base's tail did (the door's BBS log).
  void SetLogSink(NoticeSink* log) { log_ = log; }

  // The single in-memory copy of the counters.
  void ReadMsgInfo();
  const HudsonMsgInfo& MsgInfo() const { return info_; }

  void LockMsgInfo();
  void UnlockMsgInfo();

  // One new message: BeginMessage takes the lock, reads fresh counters and checks (and if need
  // be repairs) the base's tail; the caller then fills the header fields it owns through
  // NewHeader() and streams the text; FinishMessage writes everything and releases the lock.
  // Without the lock another line may append in between, so FinishMessage reads the counters
  // again and checks the tail itself, right before its writes.
  // origin is entry 0 of the system's addresses; area_type is AreaType of the target area.
  void BeginMessage(const NodeAddress& origin);
  HudsonMsgHdr& NewHeader() { return header_; }
  // The new message answers message `number`. FinishMessage looks that message up under the
  // lock: when it is in the base, not deleted, and in the new message's area, the new message's
  // ReplyTo names it and, after the new message is counted, its NextReply is set to the new
  // number unless it names an answer already. Any other number links nothing.
  void LinkTo(uint16_t number) { link_to_ = number; }
  void AppendTextChar(char c);
  void AppendText(std::string_view text);
  [[nodiscard]] AppendResult FinishMessage(uint8_t area, uint8_t area_type);
  // What made the last FinishMessage fail or refuse ("101: MsgHdr.Bbs write"); empty after a
  // message was posted.
  const std::string& FailureText() const { return failure_; }

  // Notes for ExitInfo.Bbs at the end of the run.
  bool EchomailEntered() const { return echomail_entered_; }
  bool NetmailEntered() const { return netmail_entered_; }

  // Fresh reads of single records, for checks made right before a record is rewritten. The
  // export reads through a MessageBaseScan instead.
  void ReadHeader(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts);
  void ReadToIdx(uint32_t record, HudsonMsgToIdx* out, const IoErrorTexts& texts);

  // Sets the received bit of header record r. Only its MsgAttr byte is read afresh and written,
  // so fields the BBS changed meanwhile stay as they are.
  void MarkHeaderReceived(uint32_t record);
  // Replaces to-index record r by kReceivedToName.
  void MarkToIdxReceived(uint32_t record);

 private:
  friend class MessageBaseScan;

  // Side lists hold index record numbers as words.
  static constexpr uint64_t kMaxSideListRecord = 0xFFFF;

  // The files as an append found them, and what it wrote, so a failure can be undone.
  struct Sizes {
    uint64_t idx = 0;
    uint64_t hdr = 0;
    uint64_t txt = 0;
    uint64_t toidx = 0;

    bool operator==(const Sizes&) const = default;
  };
  struct SideListWrite {
    std::string name;
    std::string path;
    bool created = false;
    bool written = false;
    uint64_t size = 0;  // before the write
  };
  // The records of the new message, in the form they are written.
  struct MessageRecords {
    std::vector<uint8_t> text;  // whole text records
    std::array<uint8_t, HudsonMsgIdx::kSize> idx{};
    std::array<uint8_t, HudsonMsgHdr::kSize> hdr{};
    std::array<uint8_t, HudsonMsgToIdx::kSize> toidx{};
    std::array<uint8_t, HudsonMsgInfo::kSize> info{};
  };

  // A message past the last one the counters count, at its record number.
  struct TailMessage {
    uint64_t record = 0;
    HudsonMsgHdr header;
  };
  // What the check of a changed tail found, and what the repair makes of it: planned apart from
  // the repair, so that what is found can be weighed before anything is cut.
  struct TailPlan {
    Sizes found;
    // The whole records kept: the sizes the repair cuts the files back to.
    Sizes keep;
    // Whole messages the counters do not count yet, in record order: counted, and listed for
    // the mail processor where their area needs it.
    std::vector<TailMessage> uncounted;
    // Damage no repair can be sure of; nothing is planned then.
    std::string refusal;

    bool Changes() const;
    // Records of messages past the counted ones: a torn message's, or whole ones not counted.
    bool HoldsRecords() const;
  };

  // The check of the tail before an append (BeginMessage's under the lock, FinishMessage's
  // without), and the repair of one that an interrupted append tore (hudson_repair.cpp). Read
  // errors are fatal; a repair that fails refuses the append.
  void CheckTail();
  Sizes MeasureTail();
  TailPlan PlanTail(const Sizes& found);
  // The steps of the plan: records of a message cut off before its to-index record, and the
  // whole messages past HighMsg (whole may come down by one, whose text is not all there). Each
  // says the damage it found, empty when none.
  std::string CheckTornRecords(const Sizes& found, uint64_t whole);
  std::string FindUncounted(const Sizes& found, uint64_t* whole, std::vector<TailMessage>* tail,
                            std::vector<TailMessage>* uncounted);
  Status RepairTail(const TailPlan& plan, std::vector<std::string>* done);
  Status CountTail(const std::vector<TailMessage>& uncounted, std::vector<std::string>* done);
  // The repair's form of a side-list append: the number appended unless the end of the list
  // holds it already. A failure's message names the operation.
  Status EnsureListed(const std::string& name, uint16_t record, bool* added);
  HudsonMsgIdx ReadIndex(uint64_t record, const IoErrorTexts& texts);
  // The end of the text the first `headers` headers refer to, or used when that is further.
  uint64_t TextInUse(uint64_t headers, uint64_t used);
  // Remembers the sizes and HighMsg of a tail known to be whole.
  void SawWholeTail(const Sizes& sizes);
  void Refuse(const std::string& reason);
  // Without the lock, a plan of records past the counted messages is made again as they change,
  // looked at every kRecordsLookMs, until they are whole or they and the counters have stood
  // still for kRecordsQuietMs: the plan for the tail as it then is.
  TailPlan AwaitRecords(TailPlan plan);
  // Without the lock, for a tail of text alone: whether another line may be writing it still.
  // Re-reads the counters when it looks twice.
  bool TailInUse(const Sizes& found);
  // The message goes after the tail's ends as found, nothing repaired.
  void LeaveTail(const Sizes& found);

  // FinishMessage of a base whose tail check passed; the lock is released by the caller.
  AppendResult AppendMessage(uint8_t area, uint8_t area_type);
  // The header record of the message LinkTo named, when it may be linked to in the area.
  std::optional<uint64_t> FindLinkTarget(uint8_t area);
  // Sets the NextReply of header record `record` to the new message, unless it is set.
  void LinkAnswered(uint64_t record);
  // The header's and the counters' share of the new message, and its records encoded.
  void StampMessage(uint8_t area, bool echomail, bool netmail, size_t text_records);
  void EncodeMessage(size_t text_records, MessageRecords* records);
  // The writes, text first and counters last; false with failure_ set at the first that fails.
  bool WriteMessage(const MessageRecords& records, bool echomail, bool netmail, uint64_t idx_record,
                    SideListWrite* side, bool* info_written);
  // Appends the record number to ECHOMAIL.BBS or NETMAIL.BBS, creating the list when missing;
  // false (failure_ set) when that failed.
  bool AppendSideList(const std::string& name, uint16_t record, SideListWrite* write);
  // Cuts every file back to before_ (a list it created is removed again) and writes back the
  // counters the append began with; what could not be undone is added to failure_.
  void UndoAppend(const SideListWrite& side, bool info_written, const HudsonMsgInfo& old_info);

  Host& host_;
  std::string dir_;
  bool locking_;
  NoticeSink* log_ = nullptr;
  std::unique_ptr<File> info_file_;
  std::unique_ptr<File> idx_file_;
  std::unique_ptr<File> hdr_file_;
  std::unique_ptr<File> txt_file_;
  std::unique_ptr<File> toidx_file_;

  HudsonMsgInfo info_;
  HudsonMsgHdr header_;
  uint16_t link_to_ = 0;        // the message the new one answers, 0 for none
  std::string text_;            // the new message's text, written out by FinishMessage
  bool text_overflow_ = false;  // more text than MsgTxt.Bbs could ever address
  uint32_t start_block_ = 0;    // may exceed 16 bits: the base is then full
  bool echomail_entered_ = false;
  bool netmail_entered_ = false;
  uint64_t writes_ = 0;  // tells scans that their windows may hold what this base overwrote

  Sizes before_;          // the whole records the new message is appended after
  bool refused_ = false;  // the tail check found damage it could not repair
  bool told_tail_in_use_ = false;
  std::string failure_;
  // The text size and header count of a base whose text past its last header a full pass found
  // in use by an earlier header, so that the pass is not made again for every append.
  Sizes text_in_use_;
  // The tail as this base last found or left it whole. Only appends and repairs change the
  // sizes, so equal sizes and HighMsg at the next check mean nobody has appended since.
  Sizes tail_seen_;
  uint16_t tail_seen_high_ = 0;
};

// The export's reading of the base: index, headers and texts through read-ahead windows, so a
// pass over the whole base costs few system calls. Records that other lines rewrite while a scan
// lives may be seen as they were when their window was filled, so a scan is made for one pass
// and then dropped; records past the end of the file at filling time are always read afresh, and
// writes through the scan's own base empty its windows.
class MessageBaseScan {
 public:
  static constexpr size_t kDefaultWindowBytes = 64 * 1024;

  explicit MessageBaseScan(MessageBase& base, size_t window_bytes = kDefaultWindowBytes);

  // Up to count index entries from entry first; fewer at the end of the file (a trailing
  // partial record counts as none), and none past the last message whose append is complete.
  void ReadIndexChunk(uint32_t first, size_t count, std::vector<HudsonMsgIdx>* out,
                      const IoErrorTexts& texts);
  // false for a message that cannot be read whole: the index entry has no header, or the
  // header's text lies outside MsgTxt.Bbs. Such a message is passed over with one local notice,
  // and *out then reads as a deleted message without text, so a reader that looks only at the
  // header passes over it too.
  bool ReadHeader(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts);
  // ReadHeader for a pass that looks at the numbers and names of many headers and at the rest
  // of few: only the numbers are decoded into *out, whose strings are left as they were, and
  // the record is returned in place (DecodeStrings and the names read from it), valid until the
  // scan reads again; null where ReadHeader returns false.
  const uint8_t* ReadHeaderNumbers(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts);
  // The concatenated text: at most BlockCount records from StartBlock, ending early at a record
  // of length 0. Text past the end of MsgTxt.Bbs is fatal; ReadHeader has passed over headers
  // that point there.
  void ReadMessageText(const HudsonMsgHdr& header, std::string* text, const IoErrorTexts& texts);

 private:
  class Window {
   public:
    explicit Window(size_t capacity) : capacity_(capacity) {}
    // The bytes from offset on, n of them unless the file ends first (*got tells how many).
    const uint8_t* Get(File& file, uint64_t offset, size_t n, size_t* got,
                       const IoErrorTexts& texts);
    void Drop() { length_ = 0; }

   private:
    size_t capacity_;
    std::vector<uint8_t> buf_;
    uint64_t start_ = 0;
    size_t length_ = 0;
  };

  void DropIfWritten();
  // The header record, null (the message passed over) when the file ends before it.
  const uint8_t* HeaderRecord(uint32_t record, HudsonMsgHdr* out, const IoErrorTexts& texts);
  // Whether ReadMessageText would find the header's text inside MsgTxt.Bbs.
  bool TextInside(const HudsonMsgHdr& header);
  void PassOver(uint32_t record, HudsonMsgHdr* out, const std::string& why);

  MessageBase& base_;
  uint64_t writes_seen_;
  Window idx_;
  Window hdr_;
  Window txt_;
  // MsgTxt.Bbs as last measured. Text a header refers to is never cut, so a size measured
  // earlier stays good for every header that fitted it.
  uint64_t txt_size_ = 0;
};

}  // namespace jolto
