// A Hudson message base written byte by byte from the record layouts, for the tests of what
// reads it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/testing/record_bytes.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {

struct TestMessage {
  int area = 1;
  std::string from = "Some One";
  std::string to = "All";
  std::string subject = "Subject";
  uint8_t attr = 0;
  std::string date = "03-07-92";
  std::string time = "21:05";
  std::string text = "Hello\r";  // stored form: lines end with CR
  uint16_t reply_to = 0;
  uint8_t orig_zone = 0;
  uint16_t orig_net = 0;
  uint16_t orig_node = 0;
  int16_t index_number = 0;  // 0: the message's own number; -1 marks it deleted in the index
  std::string to_idx{};      // empty: the addressee
  int text_of = -1;          // share the text records of an earlier message (by position)
  int header_area = -1;      // -1: the area; else the header names this one, the index the area
};

inline void PutString(std::vector<uint8_t>& rec, size_t offset, size_t width,
                      const std::string& s) {
  size_t n = std::min(s.size(), width);
  rec[offset] = static_cast<uint8_t>(n);
  std::memcpy(rec.data() + offset + 1, s.data(), n);
}

// A Hudson base built from the record layouts, not from the code under test.
class TestBase {
 public:
  // Returns the message's number (numbers run from 1 in the order added).
  uint16_t Add(const TestMessage& m) {
    uint16_t number = static_cast<uint16_t>(headers_.size() / 187 + 1);
    uint16_t start = 0;
    uint16_t count = 0;
    if (m.text_of >= 0) {
      start = starts_[static_cast<size_t>(m.text_of)];
      count = counts_[static_cast<size_t>(m.text_of)];
    } else {
      start = static_cast<uint16_t>(text_.size() / 256);
      for (size_t pos = 0; pos < m.text.size(); pos += 255) {
        std::vector<uint8_t> rec(256, 0);
        PutString(rec, 0, 255, m.text.substr(pos, 255));
        text_.insert(text_.end(), rec.begin(), rec.end());
        ++count;
      }
    }
    starts_.push_back(start);
    counts_.push_back(count);

    std::vector<uint8_t> h(187, 0);
    PutWord(h, 0, number);
    PutWord(h, 2, m.reply_to);
    PutWord(h, 8, start);
    PutWord(h, 10, count);
    PutWord(h, 16, m.orig_net);
    PutWord(h, 18, m.orig_node);
    h[21] = m.orig_zone;
    h[24] = m.attr;
    h[26] = static_cast<uint8_t>(m.header_area >= 0 ? m.header_area : m.area);
    PutString(h, 27, 5, m.time);
    PutString(h, 33, 8, m.date);
    PutString(h, 42, 35, m.to);
    PutString(h, 78, 35, m.from);
    PutString(h, 114, 72, m.subject);
    headers_.insert(headers_.end(), h.begin(), h.end());

    int16_t idx_number = m.index_number != 0 ? m.index_number : static_cast<int16_t>(number);
    std::vector<uint8_t> idx(3, 0);
    PutWord(idx, 0, static_cast<uint16_t>(idx_number));
    idx[2] = static_cast<uint8_t>(m.area);
    index_.insert(index_.end(), idx.begin(), idx.end());

    std::vector<uint8_t> to(36, 0);
    PutString(to, 0, 35, m.to_idx.empty() ? m.to : m.to_idx);
    to_idx_.insert(to_idx_.end(), to.begin(), to.end());
    high_ = number;
    return number;
  }

  uint16_t High() const { return high_; }

  void Write(const std::string& dir) const {
    std::vector<uint8_t> info(406, 0);
    PutWord(info, 0, 1);
    PutWord(info, 2, high_);
    WriteBytes(dir + "MsgInfo.Bbs", info);
    WriteBytes(dir + "MsgIdx.Bbs", index_);
    WriteBytes(dir + "MsgHdr.Bbs", headers_);
    WriteBytes(dir + "MsgTxt.Bbs", text_);
    WriteBytes(dir + "MsgToIdx.Bbs", to_idx_);
  }

 private:
  std::vector<uint8_t> index_, headers_, text_, to_idx_;
  std::vector<uint16_t> starts_, counts_;
  uint16_t high_ = 0;
};

}  // namespace jolto::testing
