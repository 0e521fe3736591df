// Block-by-block reading of a REP message file.
#include "door/reply/qwk/rep_reader.h"

#include "common/fatal_error.h"

namespace jolto {

RepReader::RepReader(File& file, uint64_t start)
    : file_(file), buffer_(kRepChunkBlocks * kQwkBlockSize), next_chunk_(start) {}

void RepReader::ReadChunk() {
  // The host may hand a large read over in pieces; a chunk is whatever the file still holds
  // up to the buffer's size, so chunk boundaries never depend on how the host splits reads.
  size_t filled = 0;
  while (filled < buffer_.size()) {
    size_t got = 0;
    CheckIo(file_.Read(buffer_.data() + filled, buffer_.size() - filled, &got),
            "Error reading Rep message block");
    if (got == 0) break;
    filled += got;
  }
  blocks_in_buffer_ = filled / kQwkBlockSize;
  chunk_start_ = next_chunk_;
  next_chunk_ += filled;
  current_ = 0;
  if (blocks_in_buffer_ == 0) more_ = false;
}

bool RepReader::NextBlock() {
  if (!more_) return false;
  ++current_;
  if (current_ >= blocks_in_buffer_) ReadChunk();
  return more_;
}

void RepReader::SkipReplyText(int block_count) {
  for (int i = 1; i < block_count && more_; ++i) NextBlock();
}

void RepReader::ReadReplyLines(int block_count, std::string_view line_ends,
                               const CharHandler& handler, const LineConsumer& consumer) {
  std::string line;
  line.reserve(kRepMaxLine);
  for (int i = 2; i <= block_count && more_; ++i) {
    if (!NextBlock()) break;
    const uint8_t* b = block();
    size_t used = kQwkBlockSize;
    if (i == block_count) {
      while (used > 1 && (b[used - 1] == ' ' || b[used - 1] == 0)) --used;
    }
    for (size_t k = 0; k < used; ++k) {
      uint8_t c = b[k];
      if (c == '\n') continue;
      if (line_ends.find(static_cast<char>(c)) != std::string_view::npos) {
        consumer(line);
        line.clear();
        continue;
      }
      line.push_back(static_cast<char>(handler ? handler(c) : c));
      if (line.size() == kRepMaxLine) {
        consumer(line);
        line.clear();
      }
    }
  }
}

}  // namespace jolto
