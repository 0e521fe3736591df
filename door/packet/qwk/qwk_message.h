// One QWK message assembled in memory: its header block and its text blocks, written to
// MESSAGES.DAT with one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/qwk/qwk_format.h"

namespace jolto {

class QwkMessageBuffer {
 public:
  // Starts a message whose first block is the header; text starts in the next block.
  void Begin(const QwkBlock& header);

  // Appends the line and its 0xE3 line end. A message never grows past kMaxMessageBlocks: the
  // first line that does not fit whole cuts the message there, and every later line is
  // refused too, so the reader gets the text up to a line end. Returns whether it was taken.
  bool AppendLine(std::string_view line);
  // A message text line as the QWK packet carries it: in a net-status area an origin line
  // names this door in place of its "* Origin:" label.
  bool AppendTextLine(std::string_view line, bool net_status);
  bool Cut() const { return cut_; }

  // Header included; a partly filled last block counts.
  size_t Blocks() const { return (size_ + kQwkBlockSize - 1) / kQwkBlockSize; }

  // Puts the block count into the header and fills the last block with blanks.
  void Finish();
  std::span<const uint8_t> Bytes() const { return {bytes_.data(), size_}; }

 private:
  static constexpr size_t kCapacity = kMaxMessageBlocks * kQwkBlockSize;

  // Of its whole size from the start: a line is copied in without the buffer growing.
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kCapacity);
  size_t size_ = 0;
  bool cut_ = false;
};

}  // namespace jolto
