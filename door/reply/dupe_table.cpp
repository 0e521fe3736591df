// The table of replies already posted, Dupe.Jol.
#include "door/reply/dupe_table.h"

#include <unordered_map>
#include <vector>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {
namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr int kDupeDays = 14;
// A marked slot's date field: the message number in the low 15 bits, the mark above them. The
// highest such value stays below the first day a DOS clock can show.
constexpr uint32_t kNumberBits = 15;
constexpr uint32_t kMarkBits = 11;
static_assert((1u << (kNumberBits + kMarkBits)) < 1980u * 65536u);
constexpr uint32_t kFirstDate = 1980u * 65536u + 1u * 256u + 1u;
// A journal's date field, above every mark and below that first day: the low 13 bits of the
// caller's MsgsPosted once the reply is posted, and the low 11 bits of his NetmailPending then,
// which tell a record that has them (or, after a write cut in half, has the charge only). Its key
// field holds the caller's record number and the reply's charge. A journal of a reply found
// posted, kept for its caller's next import, lies in the range after.
constexpr uint32_t kJournal = 1u << (kNumberBits + kMarkBits);
constexpr uint32_t kPostedJournal = kJournal + (1u << 24);
constexpr uint32_t kJournalEnd = kPostedJournal + (1u << 24);
static_assert(kJournalEnd <= kFirstDate);
constexpr uint32_t kPostedBits = 13;
constexpr uint32_t kPendingBits = 11;
constexpr uint16_t kPostedMask = (1u << kPostedBits) - 1;
constexpr uint16_t kPendingMask = (1u << kPendingBits) - 1;

// A reply posted without a key (moved aside before its duplicate check) is marked all the same,
// for its journal's sake: its number and mark in the key field, under a date field of this one
// value, which no key, mark or journal has.
constexpr uint32_t kKeylessMark = kJournalEnd;
static_assert(kKeylessMark < kFirstDate);

uint32_t MarkValue(uint16_t number, uint16_t mark) {
  return uint32_t{mark} << kNumberBits | (number & ((1u << kNumberBits) - 1));
}

bool IsJournal(uint32_t date) {
  return date >= kJournal && date < kJournalEnd;
}
// The field widths of the header's texts.
constexpr size_t kNameWidth = 35;
constexpr size_t kSubjectWidth = 72;
constexpr size_t kDateWidth = 8;
constexpr size_t kTimeWidth = 5;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

int MonthLength(int month, int year) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return year % 4 == 0 ? 29 : 28;
    default:
      return 31;
  }
}

uint32_t AddText(uint32_t reg, const std::string& text) {
  return Crc32Register(reg, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The text as its field stores it, with its length in front so that fields cannot trade bytes.
uint32_t AddField(uint32_t reg, const std::string& text, size_t width) {
  const std::string stored = text.substr(0, width);
  const uint8_t length = static_cast<uint8_t>(stored.size());
  return AddText(Crc32Register(reg, &length, 1), stored);
}

}  // namespace

uint32_t PackDupeDate(int year, int month, int day) {
  return static_cast<uint32_t>(year) * 65536u + static_cast<uint32_t>(month) * 256u +
         static_cast<uint32_t>(day);
}

DupeDates ComputeDupeDates(const LocalTime& now) {
  int year = now.year;
  int month = now.month;
  int day = now.day - kDupeDays;
  while (day < 1) {
    if (--month < 1) {
      month = 12;
      --year;
    }
    day += MonthLength(month, year);
  }
  return {PackDupeDate(now.year, now.month, now.day), PackDupeDate(year, month, day)};
}

uint32_t Crc32Register(uint32_t reg, const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) reg = kCrcTable[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t ReplyKey(const RepHeader& header) {
  uint32_t reg = 0xFFFFFFFFu;
  reg = AddText(reg, header.RepToName);
  reg = AddText(reg, header.RepFromName);
  reg = AddText(reg, header.RepSubject);
  reg = AddText(reg, header.RepDate);
  reg = AddText(reg, header.RepTime);
  uint8_t area = static_cast<uint8_t>(static_cast<uint16_t>(header.RepArea) & 0xFF);
  reg = Crc32Register(reg, &area, 1);
  // A destination given apart from the subject tells two netmails apart as the subject would.
  if (const std::optional<RepDestination>& to = header.RepNetmailTo) {
    uint8_t address[8];
    PutU16(address, to->zone);
    PutU16(address + 2, to->net);
    PutU16(address + 4, to->node);
    PutU16(address + 6, to->point);
    reg = Crc32Register(reg, address, sizeof address);
  }
  return reg;
}

uint16_t PostMark(const HudsonMsgHdr& header, uint8_t area) {
  uint32_t reg = 0xFFFFFFFFu;
  reg = AddField(reg, header.ToName, kNameWidth);
  reg = AddField(reg, header.FromName, kNameWidth);
  reg = AddField(reg, header.Subject, kSubjectWidth);
  reg = AddField(reg, header.PostDate, kDateWidth);
  reg = AddField(reg, header.PostTime, kTimeWidth);
  reg = Crc32Register(reg, &area, 1);
  return static_cast<uint16_t>(reg & ((1u << kMarkBits) - 1));
}

DupeTable::~DupeTable() {
  // A run that ends between load and save loses this run's keys but must not keep other
  // lines out of the table.
  if (file_) IgnoreStatus(file_->Close(), "nothing is left to tell of it");
}

void DupeTable::Load(Host& host, const std::string& message_base_dir, NoticeSink* log) {
  notice_ = &host.notice;
  log_ = log;
  std::string path = message_base_dir + kDupeFileName;
  if (!FileExists(host.env, path)) {
    CheckIo(host.env.CreateIfMissing(path), "Error rewriting Dupe.Jol");
  }
  if (!OpenWithRetry(host.env, path, OpenMode::kReadWrite, ShareMode::kDenyWrite, host.retry,
                     &file_, nullptr,
                     [&host] { host.notice.LocalNotice("Lock - Retrying Dupe.Jol reset"); })) {
    file_.reset();
    FatalError("Error resetting Dupe.Jol");
  }
  // The empty table is written only once the file is held: two lines that both found no
  // Dupe.Jol may both have made it, and the first to hold it writes the table. An empty file is
  // therefore a new table.
  uint64_t size = 0;
  CheckIo(file_->Size(&size), "Error reading Dupe.Jol");
  if (size == kDupeTableSize) {
    CheckIo(file_->ReadExact(table_.data(), table_.size()), "Error reading Dupe.Jol");
    return;
  }
  // A table of any other size cannot be read slot by slot: it would keep every upload of every
  // caller out. The keys it held are lost; a reply posted again is then posted, not moved.
  if (size != 0) {
    const std::string line =
        "Dupe.Jol of " + std::to_string(size) + " bytes was damaged: replaced by an empty table";
    host.notice.LocalNotice(line);
    if (log != nullptr) log->LocalNotice(line);
  }
  table_.fill(0);
  CheckIo(file_->Write(table_.data(), table_.size()), "Error writing Dupe.Jol");
  if (size > kDupeTableSize) CheckIo(file_->Truncate(kDupeTableSize), "Error writing Dupe.Jol");
}

void DupeTable::SettleInterrupted(MessageBase& base, const Caller& caller) {
  struct Marked {
    size_t slot;
    uint32_t key;
    uint16_t mark;
    bool keyless;  // marks a reply that has no key to keep
  };
  std::unordered_map<uint16_t, std::vector<Marked>> wanted;  // by message number
  std::vector<size_t> settled;
  std::vector<size_t> journals;
  bool any_marked = false;
  uint16_t last = 0;  // the highest marked number: the interrupted import's last reply
  for (size_t s = 0; s < kDupeSlots; ++s) {
    const uint32_t date = SlotDate(s);
    if (date == 0 || date >= kFirstDate) continue;
    if (IsJournal(date)) {
      journals.push_back(s);
      continue;
    }
    settled.push_back(s);
    const bool keyless = date == kKeylessMark;
    const uint32_t value = keyless ? SlotKey(s) : date;
    const auto number = static_cast<uint16_t>(value & ((1u << kNumberBits) - 1));
    wanted[number].push_back(
        Marked{s, keyless ? 0 : SlotKey(s), static_cast<uint16_t>(value >> kNumberBits), keyless});
    any_marked = true;
    last = std::max(last, number);
    // Emptied unless the base shows the reply below.
    SetSlot(s, 0, 0);
  }
  if (settled.empty() && journals.empty()) return;

  // Only messages whose append reached every index file count: an append cut short before
  // that is cut off by the base's next append.
  bool last_posted = false;
  MessageBaseScan scan(base);
  std::vector<HudsonMsgIdx> chunk;
  constexpr size_t kChunk = 4096;
  for (uint32_t first = 0; !settled.empty(); first += static_cast<uint32_t>(chunk.size())) {
    scan.ReadIndexChunk(first, kChunk, &chunk, kExportIndexTexts);
    if (chunk.empty()) break;
    for (size_t i = 0; i < chunk.size(); ++i) {
      auto it = wanted.find(static_cast<uint16_t>(chunk[i].MsgNumber));
      if (chunk[i].MsgNumber <= 0 || it == wanted.end()) continue;
      HudsonMsgHdr h;
      if (!scan.ReadHeader(first + static_cast<uint32_t>(i), &h, kExportHeaderTexts)) continue;
      const uint16_t mark = PostMark(h, h.Area);
      for (const Marked& m : it->second) {
        if (m.mark == mark && h.Area == chunk[i].Area) {
          if (!m.keyless) SetSlot(m.slot, m.key, dates_.today);
          last_posted = last_posted || it->first == last;
        }
      }
    }
  }

  // A journal is written after its reply's mark, so the import it belongs to is the one whose
  // marks these are; one kept as posted was settled by an earlier load.
  for (size_t s : journals) {
    const uint32_t key = SlotKey(s);
    const uint32_t date = SlotDate(s);
    const bool posted = date >= kPostedJournal || (any_marked && last_posted);
    SetSlot(s, 0, 0);
    if (!posted) continue;
    if (static_cast<uint16_t>(key & 0xFFFF) == caller.counts.Record()) {
      MakeGood(key, date, caller);
    } else {
      SetSlot(s, key, date >= kPostedJournal ? date : date - kJournal + kPostedJournal);
    }
  }
  CheckIo(file_->Seek(0), "Error seeking SOF Dupe.Jol");
  CheckIo(file_->Write(table_.data(), table_.size()), "Error writing Dupe.Jol");
}

void DupeTable::MakeGood(uint32_t key, uint32_t date, const Caller& caller) {
  const uint32_t figures = date >= kPostedJournal ? date - kPostedJournal : date - kJournal;
  const auto posted = static_cast<uint16_t>(figures & kPostedMask);
  const auto pending = static_cast<uint16_t>(figures >> kPostedBits);
  const auto charge = static_cast<uint16_t>(key >> 16);
  // One count short: the record never got this reply's figures. Any other difference is the
  // record having them, or having moved on since (the BBS counts its own posts too).
  if (static_cast<uint16_t>((caller.posted + 1) & kPostedMask) != posted) return;
  caller.posted = static_cast<uint16_t>(caller.posted + 1);
  // Half a write may have brought the charge alone.
  if (charge != 0 && (caller.pending & kPendingMask) != pending) {
    caller.pending = static_cast<uint16_t>(caller.pending + charge);
  }
  caller.counts.Write(caller.pending, caller.posted);
  const std::string line =
      "Figures of a reply an interrupted upload posted made good: "
      "NetmailPending " +
      std::to_string(caller.pending) + ", MsgsPosted " + std::to_string(caller.posted);
  if (notice_ != nullptr) notice_->LocalNotice(line);
  if (log_ != nullptr) log_->LocalNotice(line);
}

uint32_t DupeTable::SlotKey(size_t slot) const {
  return GetU32(&table_[slot * kDupeSlotSize]);
}
uint32_t DupeTable::SlotDate(size_t slot) const {
  return GetU32(&table_[slot * kDupeSlotSize + 4]);
}

bool DupeTable::Takeable(size_t slot) const {
  return slot != journal_slot_ && slot != keyless_slot_ && !IsJournal(SlotDate(slot));
}

size_t DupeTable::SpareSlot() const {
  // From the top down: keys fill the table from their homes on.
  for (size_t s = kDupeSlots; s-- > 0;) {
    if (SlotDate(s) < dates_.cutoff && Takeable(s) && (!undo_ || s != undo_->slot)) return s;
  }
  return kDupeSlots;
}

void DupeTable::SetSlot(size_t slot, uint32_t key, uint32_t date) {
  PutU32(&table_[slot * kDupeSlotSize], key);
  PutU32(&table_[slot * kDupeSlotSize + 4], date);
}

bool DupeTable::IsDuplicate(uint32_t key) {
  constexpr int kProbes = 10;
  size_t home = key & (kDupeSlots - 1);
  size_t target = home;
  size_t probe = home;
  auto fresh_match = [&](size_t s) { return SlotKey(s) == key && SlotDate(s) > dates_.cutoff; };
  bool found = fresh_match(probe);
  for (int tries = 0; tries < kProbes && !found; ++tries) {
    probe = (probe + 1) % kDupeSlots;
    if (SlotDate(probe) < dates_.cutoff && Takeable(probe)) target = probe;
    found = fresh_match(probe);
  }
  // The journal's slot is never a key's, even with every slot near home fresh.
  for (int tries = 0; tries < kProbes && !Takeable(target); ++tries) {
    target = (target + 1) % kDupeSlots;
  }
  undo_ = Undo{target, SlotKey(target), SlotDate(target)};
  SetSlot(target, key, dates_.today);
  marked_ = false;
  return found;
}

void DupeTable::WriteSlot(size_t slot, uint32_t key, uint32_t date) {
  std::array<uint8_t, kDupeSlotSize> bytes{};
  PutU32(bytes.data(), key);
  PutU32(bytes.data() + 4, date);
  CheckIo(file_->Seek(slot * kDupeSlotSize), "Error seeking SOF Dupe.Jol");
  CheckIo(file_->Write(bytes.data(), bytes.size()), "Error writing Dupe.Jol");
}

void DupeTable::MarkPosting(uint16_t number, uint16_t mark) {
  if (!undo_) return;
  WriteSlot(undo_->slot, SlotKey(undo_->slot), MarkValue(number, mark));
  undo_->written = true;
  marked_ = true;
}

void DupeTable::MarkKeylessPosting(uint16_t number, uint16_t mark) {
  // The last key recorded is a reply in the base by now: it is not this reply's to put back.
  undo_.reset();
  if (keyless_slot_ == kDupeSlots) keyless_slot_ = SpareSlot();
  marked_ = keyless_slot_ != kDupeSlots;
  if (marked_) WriteSlot(keyless_slot_, MarkValue(number, mark), kKeylessMark);
}

void DupeTable::MarkFigures(uint16_t record, uint16_t charge, uint16_t pending, uint16_t posted) {
  // Without its reply's mark a journal would be taken for the reply marked before.
  if (!marked_) return;
  if (journal_slot_ == kDupeSlots) journal_slot_ = SpareSlot();
  if (journal_slot_ == kDupeSlots) return;
  const uint32_t figures = uint32_t{static_cast<uint16_t>(pending & kPendingMask)} << kPostedBits |
                           (posted & kPostedMask);
  WriteSlot(journal_slot_, uint32_t{charge} << 16 | record, kJournal + figures);
  journal_written_ = true;
}

void DupeTable::UndoLastRecord() {
  // The journal goes first: left behind a restored slot, it would stand for an earlier reply.
  if (journal_written_) {
    WriteSlot(journal_slot_, SlotKey(journal_slot_), SlotDate(journal_slot_));
    journal_written_ = false;
  }
  marked_ = false;
  if (!undo_) return;
  SetSlot(undo_->slot, undo_->key, undo_->date);
  if (undo_->written) WriteSlot(undo_->slot, undo_->key, undo_->date);
  undo_.reset();
}

void DupeTable::Save() {
  CheckIo(file_->Seek(0), "Error seeking SOF Dupe.Jol");
  CheckIo(file_->Write(table_.data(), table_.size()), "Error writing Dupe.Jol");
  Status closed = file_->Close();
  file_.reset();
  CheckIo(closed, "Error closing Dupe.Jol");
}

}  // namespace jolto
