// Test fixture for packet building: a small Hudson base written byte by byte, a door run around
// it in a temporary directory, and an independent reader of the packet's files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/bbs_test_support.h"
#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/fault_env.h"
#include "common/hudson_base.h"
#include "door/io/local_console.h"
#include "door/packet/message_export.h"
#include "door/run/door_run.h"
#include "tests/util/temp_dir.h"

namespace jolto::testing {

// What the caller was shown and what went to the local console alone.
class CaptureConsole : public LocalConsole {
 public:
  void Show(std::string_view bytes) override { shown.append(bytes); }
  void Flush() override {}
  void LocalNotice(const std::string& text) override { notices.push_back(text); }

  std::string shown;
  std::vector<std::string> notices;
};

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

inline void PutWord(std::vector<uint8_t>& rec, size_t offset, uint16_t v) {
  rec[offset] = static_cast<uint8_t>(v & 0xFF);
  rec[offset + 1] = static_cast<uint8_t>(v >> 8);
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
    EXPECT_GE(m.blocks, 1);
    EXPECT_LE(b + static_cast<size_t>(m.blocks), p.total_blocks) << "message runs past the file";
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

// A caller, John Smith, at the local console with areas he may read; the base is built by the
// test and opened by Build.
class PacketTest : public ::testing::Test {
 protected:
  PacketTest() {
    for (const char* sub : {"msgbase/", "work/", "display/"}) {
      std::filesystem::create_directory(tmp.path() + sub);
    }
    run.bbs.MessageBaseDir = tmp.path() + "msgbase/";
    run.bbs.Config.DisplayFileDir = tmp.path() + "display/";
    run.bbs.Config.BbsName = "Test BBS";
    run.state.WorkDir = tmp.path() + "work/";
    run.state.CommandLineMode = true;
    run.state.CallerNameUpper = "JOHN SMITH";
    run.state.TimeLimitSecs = 3600;
    run.state.LimitStartSecs = run.io.SecondsNow();
    run.exit_info.ExitUser.RaUserName = "John Smith";
    run.exit_info.ExitUser.SecurityLevel = 100;
    run.user = MakeNewUser(run.config, "John Smith");
    run.user.WantNewFiles = false;
    run.user.WantScreens = false;
    run.user.WantBulletins = false;
  }

  // An area the caller may read and has selected.
  void AddArea(int n, const std::string& name, uint8_t type = kLocalArea) {
    run.areas.Area(n).AreaName = name;
    run.areas.Area(n).AreaType = type;
    run.state.AreaAvailable[n] = true;
    run.state.AreaSelected[n] = true;
  }

  void SetAnsi(bool ansi) {
    CallerTerminal t = run.io.Terminal();
    t.Ansi = ansi;
    run.io.SetTerminal(t);
  }

  void OpenBase() {
    base.Write(run.bbs.MessageBaseDir);
    if (!start_high_set) run.state.StartHighMsg = base.High();
    run.base = std::make_unique<MessageBase>(run.host, run.bbs.MessageBaseDir, false);
    run.base->OpenMessageBase();
  }

  void Build() {
    OpenBase();
    BuildPacket(run);
  }

  void SetStartHigh(uint16_t high) {
    run.state.StartHighMsg = high;
    start_high_set = true;
  }

  std::string Work(const std::string& name) const { return run.state.WorkDir + name; }
  ReadPacket Packet() const { return ReadMessagesDat(ReadBytes(Work("MESSAGES.DAT"))); }
  bool InWork(const std::string& name) const { return std::filesystem::exists(Work(name)); }

  static std::vector<std::string> Numbers(const ReadPacket& p) {
    std::vector<std::string> out;
    for (const ReadMessage& m : p.messages) out.push_back(m.number);
    return out;
  }

  TempDir tmp;
  std::unique_ptr<Env> posix = NewPosixEnv();
  FaultEnv env{*posix};
  CaptureConsole console;
  DoorRun run{env, console, RetryPolicy{2, 0}};
  TestBase base;
  bool start_high_set = false;
};

}  // namespace jolto::testing
