// An offline reader's view of a packet, written apart from the door's code: the messages of
// MESSAGES.DAT, the entries of an index file, the lines of a text file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/temp_dir.h"

namespace jolto::testing {

// One message as an offline reader sees it in MESSAGES.DAT.
struct ReadMessage {
  uint32_t header_block = 0;  // 1-based
  char status = 0;
  std::string number, date, time, to, from, subject, reply_to;
  int blocks = 0;
  int area = 0;
  char net_flag = 0;
  std::vector<std::string> lines;
};

struct ReadPacket {
  std::string header;
  std::vector<ReadMessage> messages;
  std::vector<std::vector<uint8_t>> trailing;  // blocks after the last message
  size_t total_blocks = 0;
};

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline ReadPacket ReadMessagesDat(const std::vector<uint8_t>& dat) {
  ReadPacket p;
  EXPECT_EQ(dat.size() % 128, 0u) << "MESSAGES.DAT is whole blocks";
  p.total_blocks = dat.size() / 128;
  if (p.total_blocks == 0) return p;
  auto field = [&](size_t block, size_t off, size_t width) {
    return TrimRight(std::string(reinterpret_cast<const char*>(&dat[block * 128 + off]), width));
  };
  p.header = field(0, 0, 128);
  size_t b = 1;
  while (b < p.total_blocks && dat[b * 128 + 122] == 0xE1) {
    ReadMessage m;
    m.header_block = static_cast<uint32_t>(b + 1);
    m.status = static_cast<char>(dat[b * 128]);
    m.number = field(b, 1, 7);
    m.date = field(b, 8, 8);
    m.time = field(b, 16, 5);
    m.to = field(b, 21, 25);
    m.from = field(b, 46, 25);
    m.subject = field(b, 71, 25);
    m.reply_to = field(b, 108, 8);
    m.blocks = std::stoi(field(b, 116, 6));
    m.area = dat[b * 128 + 123] | (dat[b * 128 + 124] << 8);
    m.net_flag = static_cast<char>(dat[b * 128 + 127]);
    // A count that is no message's ends the reading: the text would lie outside the file, and
    // a count of 0 would read the same header for ever.
    if (m.blocks < 1 || b + static_cast<size_t>(m.blocks) > p.total_blocks) {
      ADD_FAILURE() << "message at block " << b + 1 << " claims " << m.blocks
                    << " blocks, and the file has " << p.total_blocks;
      break;
    }
    std::string text(reinterpret_cast<const char*>(&dat[(b + 1) * 128]),
                     static_cast<size_t>(m.blocks - 1) * 128);
    size_t start = 0;
    for (size_t end; (end = text.find('\xE3', start)) != std::string::npos; start = end + 1) {
      m.lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(TrimRight(text.substr(start)), "") << "the last block is filled with blanks";
    p.messages.push_back(m);
    b += static_cast<size_t>(m.blocks);
  }
  for (; b < p.total_blocks; ++b) {
    p.trailing.emplace_back(dat.begin() + static_cast<long>(b * 128),
                            dat.begin() + static_cast<long>((b + 1) * 128));
  }
  return p;
}

struct ReadNdxEntry {
  int64_t block;
  int area;
  bool operator==(const ReadNdxEntry&) const = default;
};

// The Microsoft binary single decoded by its definition.
inline int64_t FromMsbin(const uint8_t* b) {
  if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return 0;
  int64_t mantissa = ((b[2] & 0x7F) << 16 | b[1] << 8 | b[0]) | 0x800000;
  double value = std::ldexp(static_cast<double>(mantissa), b[3] - 152);
  return (b[2] & 0x80) ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

inline std::vector<ReadNdxEntry> ReadNdx(const std::vector<uint8_t>& bytes) {
  EXPECT_EQ(bytes.size() % 5, 0u);
  std::vector<ReadNdxEntry> entries;
  for (size_t i = 0; i + 5 <= bytes.size(); i += 5) {
    entries.push_back({FromMsbin(&bytes[i]), bytes[i + 4]});
  }
  return entries;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::string text = ReadText(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << path << " ends with CR LF";
  return lines;
}

}  // namespace jolto::testing
