// Block-by-block reading of a REP message file: 128-byte blocks taken from a buffer filled
// 300 blocks at a time, and the splitting of a reply's text blocks into lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "door/qwk/qwk_format.h"

namespace jolto {

inline constexpr size_t kRepChunkBlocks = 300;
inline constexpr size_t kRepMaxLine = 255;

// Line ends of the two consumers of reply text.
inline constexpr std::string_view kPostLineEnds = "\xE3\x14";
inline constexpr std::string_view kConfigLineEnds = "\r\xE3\x14";

class RepReader {
 public:
  using CharHandler = std::function<uint8_t(uint8_t)>;
  using LineConsumer = std::function<void(const std::string&)>;

  // The file is positioned at the first block to be read, at byte start.
  explicit RepReader(File& file, uint64_t start = 0);

  // Advances to the next block, reading the next chunk when the buffer is used up. False once
  // the file holds no further whole block.
  bool NextBlock();
  bool more() const { return more_; }
  // The current block: valid after NextBlock returned true.
  const uint8_t* block() const { return buffer_.data() + current_ * kQwkBlockSize; }
  // Where the current block begins in the file.
  uint64_t block_offset() const { return chunk_start_ + current_ * kQwkBlockSize; }

  // Passes over the reply's remaining blocks without using them.
  void SkipReplyText(int block_count);

  // Walks the reply's text blocks (block_count includes the header), passes every character
  // that is neither a line end nor a line feed through handler (when set), and delivers each
  // complete line; a line that reaches 255 characters is delivered at once. A line still open
  // after the last block is dropped.
  void ReadReplyLines(int block_count, std::string_view line_ends, const CharHandler& handler,
                      const LineConsumer& consumer);

 private:
  void ReadChunk();

  File& file_;
  std::vector<uint8_t> buffer_;
  uint64_t next_chunk_;  // the file offset the next chunk is read from
  uint64_t chunk_start_ = 0;
  size_t blocks_in_buffer_ = 0;
  size_t current_ = 0;
  bool more_ = true;
};

}  // namespace jolto
