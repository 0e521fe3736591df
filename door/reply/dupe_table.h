// The table of replies already posted, Dupe.Jol: 4096 slots of a 32-bit reply key and the
// date it was stored, shared by every line and held deny-write while one reply file is worked.
//
// A key reaches the file with its reply: right before a reply is appended to the message base,
// its slot is written in place carrying, in the date field, the number the message is about to
// get and a mark of its header. That value lies below every date a slot can hold, so to any
// reader the slot is an expired one. The whole table, with today's dates, is written at the end.
// An import killed between those writes leaves marked slots; the next load settles each against
// the base: a message of that number and mark there means the reply was posted, and its key
// stands; otherwise the slot is emptied. So a retried upload finds every reply that reached the
// base, and only those.
//
// The caller's netmail charge and posted count reach his BBS record right after each reply is
// in the base, a moment too late for a kill between the two. So before each reply the table
// keeps a journal in one more slot of the file (one a key may not take during the import): whose
// reply it is, its charge, and his figures once it is posted, in a date value below the marks'
// own. When the next load finds the reply posted (the highest marked number in the base), and
// the caller's record one count short of the journal, it makes the record good; a record that
// has the count, or has moved on since, is left as it is. The journal of another caller's import
// is kept for his own next one, marked as posted or dropped as the base says. A reply that has no
// key (one moved aside before the duplicate check) is marked all the same, in one more slot of
// its own, for its journal's sake; its mark is emptied on settling whatever the base says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/host/env.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "door/reply/caller_counts.h"
#include "door/reply/rep_header.h"

namespace jolto {

inline constexpr size_t kDupeSlots = 4096;
inline constexpr size_t kDupeSlotSize = 8;
inline constexpr size_t kDupeTableSize = kDupeSlots * kDupeSlotSize;
static_assert(kDupeTableSize == 32768);
inline constexpr char kDupeFileName[] = "Dupe.Jol";

// year * 65536 + month * 256 + day, the year in full.
uint32_t PackDupeDate(int year, int month, int day);

struct DupeDates {
  uint32_t today = 0;
  uint32_t cutoff = 0;  // fourteen days before today
};
DupeDates ComputeDupeDates(const LocalTime& now);

// The CRC-32 register (reflected 0xEDB88320, start 0xFFFFFFFF) after the bytes, not inverted.
uint32_t Crc32Register(uint32_t reg, const uint8_t* data, size_t n);

// Over the addressee, sender, subject, date and time as they stand, the low byte of the area
// number as the header gave it, and a netmail destination the header gives in fields.
uint32_t ReplyKey(const RepHeader& header);

// 11 bits over the fields of a new message's header that the base keeps as they are given:
// addressee, sender, subject, date, time and area.
uint16_t PostMark(const HudsonMsgHdr& header, uint8_t area);

class DupeTable {
 public:
  explicit DupeTable(const DupeDates& dates) : dates_(dates) {}
  ~DupeTable();
  DupeTable(const DupeTable&) = delete;
  DupeTable& operator=(const DupeTable&) = delete;

  // Opens MessageBaseDir + "Dupe.Jol" with writes denied to other lines (waiting while another
  // line holds it), or creates it empty, and reads the table. The file stays open until Save. A
  // file of the wrong size (a create cut short by a full disk) is replaced by an empty table,
  // which is said locally and to log.
  void Load(Host& host, const std::string& message_base_dir, NoticeSink* log = nullptr);
  // The caller whose import this is: his two figures in memory, and where they are written.
  struct Caller {
    CallerCounts& counts;
    uint16_t& pending;
    uint16_t& posted;
  };
  // Settles the slots an interrupted import left marked, against the base as it is now, and the
  // journal of its last reply: the caller's figures are made good when it was his.
  void SettleInterrupted(MessageBase& base, const Caller& caller);
  // Looks the key up among its home slot and the ten after it, and records it with today's
  // date whether or not it was found; true when it was there and fresh.
  bool IsDuplicate(uint32_t key);
  // Writes the slot the last IsDuplicate filled to the file, marked as the reply about to be
  // posted as message `number` with the given PostMark.
  void MarkPosting(uint16_t number, uint16_t mark);
  // The same for a reply that has no key (one moved aside before the duplicate check), so that
  // its journal is settled as any other: the mark goes into a slot of its own, which no key
  // takes during the import.
  void MarkKeylessPosting(uint16_t number, uint16_t mark);
  // Writes the journal of the reply just marked: the caller's record number, its charge, and
  // his NetmailPending and MsgsPosted once it is posted. Nothing when the reply has no mark in
  // the file or the table no slot to spare.
  void MarkFigures(uint16_t record, uint16_t charge, uint16_t pending, uint16_t posted);
  // For a reply that could not be posted after all: drops its journal and puts back the slot
  // its IsDuplicate wrote, in memory and in the file.
  void UndoLastRecord();
  // Writes the table back and closes the file.
  void Save();

  uint32_t SlotKey(size_t slot) const;
  uint32_t SlotDate(size_t slot) const;

 private:
  void SetSlot(size_t slot, uint32_t key, uint32_t date);
  void WriteSlot(size_t slot, uint32_t key, uint32_t date);
  // Whether a key may go into the slot: not the journal's, nor the keyless mark's, nor a journal
  // kept for another caller.
  bool Takeable(size_t slot) const;
  // A slot no key holds now, for the journal or the keyless mark; kDupeSlots when none is.
  size_t SpareSlot() const;
  // The caller's figures made good from a journal of his whose reply was posted.
  void MakeGood(uint32_t key, uint32_t date, const Caller& caller);

  DupeDates dates_;
  NoticeSink* notice_ = nullptr;
  NoticeSink* log_ = nullptr;
  // The slot the journal goes into during this import, chosen when first needed; kDupeSlots
  // while none is.
  size_t journal_slot_ = kDupeSlots;
  bool journal_written_ = false;
  // The same for the marks of replies without a key.
  size_t keyless_slot_ = kDupeSlots;
  // The reply about to be posted has its mark in the file.
  bool marked_ = false;
  std::array<uint8_t, kDupeTableSize> table_{};
  std::unique_ptr<File> file_;
  struct Undo {
    size_t slot = 0;
    uint32_t key = 0;
    uint32_t date = 0;
    bool written = false;  // MarkPosting put the slot into the file
  };
  std::optional<Undo> undo_;
};

}  // namespace jolto
