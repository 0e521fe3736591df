// The table of replies already posted, Dupe.Jol: 4096 slots of a 32-bit reply key and the
// date it was stored, shared by every line and held deny-write while one reply file is worked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/host/env.h"
#include "common/host/host.h"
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

// Over the addressee, sender, subject, date and time as they stand, and the low byte of the
// area number as the header gave it.
uint32_t ReplyKey(const RepHeader& header);

class DupeTable {
 public:
  explicit DupeTable(const DupeDates& dates) : dates_(dates) {}
  ~DupeTable();
  DupeTable(const DupeTable&) = delete;
  DupeTable& operator=(const DupeTable&) = delete;

  // Opens MessageBaseDir + "Dupe.Jol" with writes denied to other lines (waiting while another
  // line holds it), or creates it empty, and reads the table. The file stays open until Save.
  void Load(Host& host, const std::string& message_base_dir);
  // Looks the key up among its home slot and the ten after it, and records it with today's
  // date whether or not it was found; true when it was there and fresh.
  bool IsDuplicate(uint32_t key);
  // Puts back the slot the last IsDuplicate wrote, for a reply that could not be posted after
  // all.
  void UndoLastRecord();
  // Writes the table back and closes the file.
  void Save();

  uint32_t SlotKey(size_t slot) const;
  uint32_t SlotDate(size_t slot) const;

 private:
  void SetSlot(size_t slot, uint32_t key, uint32_t date);

  DupeDates dates_;
  std::array<uint8_t, kDupeTableSize> table_{};
  std::unique_ptr<File> file_;
  struct Undo {
    size_t slot = 0;
    uint32_t key = 0;
    uint32_t date = 0;
  };
  std::optional<Undo> undo_;
};

}  // namespace jolto
