// The table of replies already posted, Dupe.Jol.
#include "door/reply/dupe_table.h"

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {
namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr int kDupeDays = 14;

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
  return Crc32Register(reg, &area, 1);
}

DupeTable::~DupeTable() {
  // A run that ends between load and save loses this run's keys but must not keep other
  // lines out of the table.
  if (file_) IgnoreStatus(file_->Close(), "nothing is left to tell of it");
}

void DupeTable::Load(Host& host, const std::string& message_base_dir) {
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
  if (size == 0) {
    table_.fill(0);
    CheckIo(file_->Write(table_.data(), table_.size()), "Error writing Dupe.Jol");
    return;
  }
  CheckIo(file_->ReadExact(table_.data(), table_.size()), "Error reading Dupe.Jol");
}

uint32_t DupeTable::SlotKey(size_t slot) const {
  return GetU32(&table_[slot * kDupeSlotSize]);
}
uint32_t DupeTable::SlotDate(size_t slot) const {
  return GetU32(&table_[slot * kDupeSlotSize + 4]);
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
    if (SlotDate(probe) < dates_.cutoff) target = probe;
    found = fresh_match(probe);
  }
  undo_ = Undo{target, SlotKey(target), SlotDate(target)};
  SetSlot(target, key, dates_.today);
  return found;
}

void DupeTable::UndoLastRecord() {
  if (!undo_) return;
  SetSlot(undo_->slot, undo_->key, undo_->date);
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
