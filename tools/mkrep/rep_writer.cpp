// Writes REP message files the way offline readers do.
#include "tools/mkrep/rep_writer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace jolto {
namespace {

// The unit of the file: the constructor, Add and AddRaw each append whole blocks, so only AddTail
// can leave bytes_ off a 128-byte boundary.
constexpr size_t kBlock = 128;

// Cuts text to width and leaves the rest of the field as the caller filled it; offset + width must
// stay within the block.
void Put(std::vector<uint8_t>& block, size_t offset, size_t width, const std::string& text) {
  size_t n = std::min(width, text.size());
  std::copy_n(text.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::string RepText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\xE3';
  return text;
}

// blocks counts this header too, so a reply without text has 1.
std::vector<uint8_t> RepHeaderBlock(const RepReply& reply, size_t blocks) {
  std::vector<uint8_t> block(kBlock, ' ');
  block[0] = static_cast<uint8_t>(reply.status);
  Put(block, 1, 7, reply.area);
  Put(block, 8, 8, reply.date);
  Put(block, 16, 5, reply.time);
  Put(block, 21, 25, reply.to);
  Put(block, 46, 25, reply.from);
  Put(block, 71, 25, reply.subject);
  Put(block, 108, 8, reply.reply_to);
  Put(block, 116, 6, reply.block_count.value_or(std::to_string(blocks)));
  block[122] = 0xE1;
  // Readers also write the area as a word here; the door does not read it.
  int area = std::atoi(reply.area.c_str());
  // Low byte first: area 300 is stored as 0x2C, 0x01. Text that is no number gives 0.
  block[123] = static_cast<uint8_t>(area & 0xFF);
  block[124] = static_cast<uint8_t>((area >> 8) & 0xFF);
  return block;
}

RepWriter::RepWriter(const std::string& bbs_id) {
  std::vector<uint8_t> block(kBlock, ' ');
  Put(block, 0, kBlock, bbs_id);
  bytes_ = block;
}

void RepWriter::Add(const RepReply& reply) {
  // Rounds up: 129 bytes of text take (129 + 127) / 128 = 2 blocks, empty text none.
  size_t text_blocks = (reply.text.size() + kBlock - 1) / kBlock;
  std::vector<uint8_t> header = RepHeaderBlock(reply, text_blocks + 1);
  bytes_.insert(bytes_.end(), header.begin(), header.end());
  bytes_.insert(bytes_.end(), reply.text.begin(), reply.text.end());
  // The size already includes the text, so only the padding is added: 2 * 128 - 129 = 127 blanks.
  bytes_.resize(bytes_.size() + text_blocks * kBlock - reply.text.size(), ' ');
}

void RepWriter::AddRaw(const std::string& block) {
  std::vector<uint8_t> b(kBlock, ' ');
  Put(b, 0, kBlock, block);
  bytes_.insert(bytes_.end(), b.begin(), b.end());
}

void RepWriter::AddTail(const std::string& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

bool RepWriter::WriteFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()),
            static_cast<std::streamsize>(bytes_.size()));
  // A failed open also shows here, as the stream keeps its error state through the write.
  return static_cast<bool>(out);
}

}  // namespace jolto
