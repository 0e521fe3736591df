// Writes REP message files the way offline readers do: a packet header block, then for each
// reply a header block and its text in 128-byte blocks, lines ended by 0xE3. Used by the tests,
// the benchmarks, the fuzz seeds and the demo (through jolto-mkrep).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jolto {

struct RepReply {
  char status = ' ';       // "+" or "*" private, " " or "-" public
  std::string area = "1";  // the area field's text, left-justified in 7 characters
  std::string date = "01-15-92";
  std::string time = "12:00";
  std::string to = "ALL";
  std::string from = "SOMEONE";
  std::string subject = "Hello";
  // The number of the message answered, as the 8-character field holds it ("0": none).
  std::string reply_to = "0";
  std::string text;  // raw text bytes; see RepText
  // Written instead of the true count when set.
  std::optional<std::string> block_count;
};

// Lines each ended by 0xE3.
std::string RepText(const std::vector<std::string>& lines);

class RepWriter {
 public:
  // Starts with the packet header block, naming the BBS id as readers do.
  explicit RepWriter(const std::string& bbs_id = "BBSID");

  void Add(const RepReply& reply);
  // A block exactly as given (cut or blank-padded to 128 bytes).
  void AddRaw(const std::string& block);
  // Bytes after the last block, for files that do not end on a block boundary.
  void AddTail(const std::string& bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // False when the file cannot be written.
  bool WriteFile(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
};

// The header block alone.
std::vector<uint8_t> RepHeaderBlock(const RepReply& reply, size_t blocks);

}  // namespace jolto
