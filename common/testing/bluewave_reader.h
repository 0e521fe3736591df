// A Blue Wave reader's view of a mail packet, written apart from the door's code: the area list
// of the .INF, the area index of the .MIX, and each area's messages as its .FTI headers and the
// .DAT texts give them, read the way an offline reader reads them (record sizes from the
// header, index entries matched to the area list in order).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace jolto::testing {

struct BwReadMessage {
  std::string from, to, subject, date;
  uint16_t number = 0, reply_to = 0, reply_at = 0, flags = 0;
  uint16_t orig_zone = 0, orig_net = 0, orig_node = 0;
  uint32_t text_offset = 0, text_length = 0;
  // The text without its leading blank, cut at carriage returns.
  std::vector<std::string> lines;
};

struct BwReadArea {
  std::string number, tag, title;
  uint16_t flags = 0;
  uint8_t network_type = 0;
  // From the area's index entry; false when it has none.
  bool indexed = false;
  uint16_t total = 0, personal = 0;
  std::vector<BwReadMessage> messages;
};

struct BwReadPacket {
  uint8_t version = 0;
  std::vector<std::string> reader_files;
  std::string login_name, alias_name, sysop, system_name, packet_id;
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  uint16_t ctrl_flags = 0, user_flags = 0, netmail_flags = 0, credits = 0, debits = 0;
  uint16_t header_len = 0, area_len = 0, mix_len = 0, fti_len = 0;
  uint8_t uses_upl = 0, from_to_len = 0, subject_len = 0, file_list_type = 0;
  std::vector<BwReadArea> areas;
};

namespace bw_reader {

inline uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(Word(b, at)) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}
// A zero-terminated field: everything after the first zero must be zero too.
inline std::string Text(const std::vector<uint8_t>& b, size_t at, size_t size) {
  std::string s;
  size_t i = 0;
  for (; i < size && b.at(at + i) != 0; ++i) s.push_back(static_cast<char>(b[at + i]));
  EXPECT_LT(i, size) << "field at " << at << " holds no terminating zero";
  for (; i < size; ++i) EXPECT_EQ(b.at(at + i), 0) << "byte " << at + i << " after the text";
  return s;
}

}  // namespace bw_reader

inline BwReadPacket ReadBlueWavePacket(const std::vector<uint8_t>& inf,
                                       const std::vector<uint8_t>& mix,
                                       const std::vector<uint8_t>& fti,
                                       const std::vector<uint8_t>& dat) {
  using namespace bw_reader;
  BwReadPacket p;
  if (inf.size() < 1230) {
    ADD_FAILURE() << "the .INF is shorter than its header: " << inf.size();
    return p;
  }
  p.version = inf[0];
  for (size_t i = 0; i < 5; ++i) {
    std::string name = Text(inf, 1 + 13 * i, 13);
    if (!name.empty()) p.reader_files.push_back(name);
  }
  p.login_name = Text(inf, 76, 43);
  p.alias_name = Text(inf, 119, 43);
  p.zone = Word(inf, 184);
  p.net = Word(inf, 186);
  p.node = Word(inf, 188);
  p.point = Word(inf, 190);
  p.sysop = Text(inf, 192, 41);
  p.ctrl_flags = Word(inf, 233);
  p.system_name = Text(inf, 235, 65);
  p.user_flags = Word(inf, 307);
  p.netmail_flags = Word(inf, 969);
  p.credits = Word(inf, 971);
  p.debits = Word(inf, 973);
  p.header_len = Word(inf, 976);
  p.area_len = Word(inf, 978);
  p.mix_len = Word(inf, 980);
  p.fti_len = Word(inf, 982);
  p.uses_upl = inf[984];
  p.from_to_len = inf[985];
  p.subject_len = inf[986];
  p.packet_id = Text(inf, 987, 9);
  p.file_list_type = inf[996];
  // As a reader does: a stated size below the original is the original.
  const size_t header_len = p.header_len < 1230 ? 1230 : p.header_len;
  const size_t area_len = p.area_len < 80 ? 80 : p.area_len;
  const size_t fti_len = p.fti_len < 186 ? 186 : p.fti_len;
  EXPECT_EQ((inf.size() - header_len) % area_len, 0u) << "the .INF holds whole area records";
  for (size_t at = header_len; at + area_len <= inf.size(); at += area_len) {
    BwReadArea a;
    a.number = Text(inf, at, 6);
    a.tag = Text(inf, at + 6, 21);
    a.title = Text(inf, at + 27, 50);
    a.flags = Word(inf, at + 77);
    a.network_type = inf[at + 79];
    p.areas.push_back(a);
  }

  EXPECT_EQ(mix.size() % 14, 0u) << "the .MIX holds whole entries";
  size_t next_area = 0;
  for (size_t at = 0; at + 14 <= mix.size(); at += 14) {
    const std::string number = Text(mix, at, 6);
    // Forward only from the last match, as readers match them.
    size_t k = next_area;
    while (k < p.areas.size() && p.areas[k].number != number) ++k;
    if (k == p.areas.size()) {
      ADD_FAILURE() << "index entry " << number << " matches no later area of the list";
      continue;
    }
    next_area = k + 1;
    BwReadArea& a = p.areas[k];
    a.indexed = true;
    a.total = Word(mix, at + 6);
    a.personal = Word(mix, at + 8);
    const uint32_t first = Long(mix, at + 10);
    for (size_t m = 0; m < a.total; ++m) {
      const size_t h = first + m * fti_len;
      if (h + 186 > fti.size()) {
        ADD_FAILURE() << "header " << m << " of area " << number << " lies past the .FTI";
        break;
      }
      BwReadMessage msg;
      msg.from = Text(fti, h, 36);
      msg.to = Text(fti, h + 36, 36);
      msg.subject = Text(fti, h + 72, 72);
      msg.date = Text(fti, h + 144, 20);
      msg.number = Word(fti, h + 164);
      msg.reply_to = Word(fti, h + 166);
      msg.reply_at = Word(fti, h + 168);
      msg.text_offset = Long(fti, h + 170);
      msg.text_length = Long(fti, h + 174);
      msg.flags = Word(fti, h + 178);
      msg.orig_zone = Word(fti, h + 180);
      msg.orig_net = Word(fti, h + 182);
      msg.orig_node = Word(fti, h + 184);
      if (msg.text_offset + uint64_t{msg.text_length} > dat.size() || msg.text_length == 0) {
        ADD_FAILURE() << "the text of message " << msg.number << " lies outside the .DAT";
      } else {
        EXPECT_EQ(dat[msg.text_offset], ' ') << "a text starts with its blank";
        const std::string text(dat.begin() + msg.text_offset + 1,
                               dat.begin() + msg.text_offset + msg.text_length);
        EXPECT_EQ(text.find('\0'), std::string::npos) << "no zero byte inside a text";
        size_t start = 0;
        for (size_t end; (end = text.find('\r', start)) != std::string::npos; start = end + 1) {
          msg.lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size())
            << "the last line of message " << msg.number << " has its end";
      }
      a.messages.push_back(msg);
    }
  }
  return p;
}

// The area of the list with this number, or a failure.
inline const BwReadArea& BwArea(const BwReadPacket& p, const std::string& number) {
  for (const BwReadArea& a : p.areas) {
    if (a.number == number) return a;
  }
  ADD_FAILURE() << "no area " << number << " in the list";
  static const BwReadArea none;
  return none;
}

}  // namespace jolto::testing
