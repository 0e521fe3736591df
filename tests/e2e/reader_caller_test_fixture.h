// The fixture of the tests with a real offline reader: a sample BBS from jolto-mkbbs, its demo
// caller's door record, messages posted as another node would post them, the door run from the
// command line, and the base read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/bbs_setup.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "common/testing/offline_reader.h"
#include "common/testing/program.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {

class ReaderCallerTest : public ::testing::Test {
 protected:
  // Offsets in the door's records: ConfigFlags of Config.Jol; the areas taken, RecvOwnMsgs and
  // UserFlags of a record of Users.Jol.
  static constexpr size_t kConfigFlagsAt = 6106;
  static constexpr size_t kUserRecordSize = 82;
  static constexpr size_t kUserAreasAt = 43;
  static constexpr size_t kRecvOwnMsgsAt = 76;
  static constexpr size_t kUserFlagsAt = 80;

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kOfflineReader))
        << "multimail is one of the tests' packages (scripts/lib.sh)";
    bbs_env_ = MakeSampleBbs(root_, "30");
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    bbs_env_.push_back("PATH=/usr/bin:/bin");
    msgbase_ = root_.File("c/RA/MSGBASE/");
    start_ = root_.File("start/");
    home_ = root_.File("home/");
    for (const std::string& dir : {start_, home_}) std::filesystem::create_directory(dir);
  }

  // Bits set in the sysop's ConfigFlags.
  void SetConfigFlags(uint8_t bits) {
    std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Jol"));
    config.at(kConfigFlagsAt) |= bits;
    WriteBytes(root_.File("c/RA/Config.Jol"), config);
  }
  // Bits set in the byte at that offset of the demo caller's record.
  void SetJohns(size_t at, uint8_t bits) {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    users.at(JohnsRecord() + at) |= bits;
    WriteBytes(msgbase_ + "Users.Jol", users);
  }
  size_t JohnsRecord() {
    const std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    for (size_t at = 0; at + kUserRecordSize <= users.size(); at += kUserRecordSize) {
      if (std::string(users.begin() + static_cast<long>(at) + 1,
                      users.begin() + static_cast<long>(at) + 1 + users[at]) == "John Smith") {
        return at;
      }
    }
    ADD_FAILURE() << "no John Smith in Users.Jol";
    return 0;
  }

  // A new message, posted as another node's BBS would post it; a netmail comes from 2:250/10.
  // Its number.
  uint16_t Post(int area, uint8_t type, const std::string& from, const std::string& to,
                const std::string& subject, const std::string& text, uint8_t attr = kMsgLocal) {
    std::unique_ptr<Env> env = NewPosixEnv();
    FailingNotice notice;
    Host host{*env, notice, RetryPolicy{3, 100}};
    MessageBase base(host, msgbase_, false);
    base.OpenMessageBase();
    base.BeginMessage(NodeAddress{});
    HudsonMsgHdr& h = base.NewHeader();
    h.MsgAttr = attr;
    h.PostDate = "12-24-94";
    h.PostTime = "18:30";
    h.ToName = to;
    h.FromName = from;
    h.Subject = subject;
    if (type == kNetmailArea) {
      h.OrigZone = 2;
      h.OrigNet = 250;
      h.OrigNode = 10;
    }
    base.AppendText(text);
    EXPECT_EQ(base.FinishMessage(static_cast<uint8_t>(area), kLocalArea), AppendResult::kPosted)
        << base.FailureText();
    base.CloseMessageBase();
    return h.MsgNumber;
  }
  // A new message to All in area 1.
  uint16_t Post(const std::string& from, const std::string& subject, const std::string& text) {
    return Post(1, kLocalArea, from, "All", subject, text);
  }

  // The door from the command line for the demo caller, in the start directory.
  ProgramOutcome Door(const std::string& mode) {
    return RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto", {mode, "John", "Smith"}, bbs_env_,
                      start_, root_.File("door.out"));
  }

  // Every message of the base, its header and its text.
  std::vector<std::pair<HudsonMsgHdr, std::string>> Base() {
    const std::vector<uint8_t> hdr = ReadBytes(msgbase_ + "MsgHdr.Bbs");
    const std::vector<uint8_t> txt = ReadBytes(msgbase_ + "MsgTxt.Bbs");
    std::vector<std::pair<HudsonMsgHdr, std::string>> out;
    for (size_t at = 0; at + HudsonMsgHdr::kSize <= hdr.size(); at += HudsonMsgHdr::kSize) {
      HudsonMsgHdr h = HudsonMsgHdr::Decode(hdr.data() + at);
      std::string text;
      for (size_t r = h.StartBlock; r < size_t{h.StartBlock} + h.BlockCount; ++r) {
        text += DecodeTextRecord(txt.data() + r * 256);
      }
      out.emplace_back(h, text);
    }
    return out;
  }
  HudsonMsgHdr Header(uint16_t number) {
    for (const auto& [h, text] : Base()) {
      if (h.MsgNumber == number) return h;
    }
    ADD_FAILURE() << "no message " << number << " in the base";
    return HudsonMsgHdr{};
  }

  TempDir root_;
  std::vector<std::string> bbs_env_;
  std::string msgbase_, start_, home_;

 private:
  // A notice from the base while the fixture posts (a repair, a held file) means the sample is
  // not what the test expects.
  class FailingNotice : public NoticeSink {
   public:
    void LocalNotice(const std::string& text) override { ADD_FAILURE() << text; }
  };
};

}  // namespace jolto::testing
