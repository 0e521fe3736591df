// The caller's two figures that posting changes, NetmailPending and MsgsPosted, kept in his BBS
// record as each reply is posted, so that a run cut off at any point has charged and counted the
// replies it got into the base, each once. The duplicate table's journal makes good a record the
// cut came before.
#pragma once

#include <cstdint>

namespace jolto {

class CallerCounts {
 public:
  virtual ~CallerCounts() = default;
  // The caller's record number in Users.Bbs (its low 16 bits), which names his figures in the
  // journal.
  virtual uint16_t Record() const = 0;
  // Writes both figures into the caller's record in place, in one write.
  virtual void Write(uint16_t pending, uint16_t posted) = 0;
};

}  // namespace jolto
