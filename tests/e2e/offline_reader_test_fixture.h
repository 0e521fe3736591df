// For the tests in which a real offline reader, multimail on a pseudo-terminal, reads what the
// door built and writes what it imports: a sample BBS, the door run from the command line for
// the demo caller, messages posted as another node would post them, the base read back, and the
// reader started with a home of its own.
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
#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {

// A notice from the base while the fixture posts (a repair, a held file) means the sample is
// not what the test expects.
class FailingNotice : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { ADD_FAILURE() << text; }
};

class OfflineReaderTest : public ::testing::Test {
 protected:
  static constexpr const char* kReader = "/usr/bin/mm";
  static constexpr const char* kPath = "PATH=/usr/bin:/bin";
  // What the reader's editor writes into every reply.
  static constexpr const char* kReplyText = "Count me in.\rSee you there.\r";

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kReader))
        << "multimail is one of the tests' packages (scripts/lib.sh)";
    bbs_env_ = MakeSampleBbs(root_, "30");
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    bbs_env_.push_back(kPath);
    msgbase_ = root_.File("c/RA/MSGBASE/");
    start_ = root_.File("start/");
    home_ = root_.File("home/");
    for (const std::string& dir : {start_, home_}) std::filesystem::create_directory(dir);
  }

  // A new message, posted as another node's BBS would post it; a netmail comes from 2:250/10.
  void Post(int area, uint8_t type, const std::string& from, const std::string& to,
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
    ASSERT_EQ(base.FinishMessage(static_cast<uint8_t>(area), kLocalArea), AppendResult::kPosted)
        << base.FailureText();
    base.CloseMessageBase();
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

  // The reader with a home of its own, showing "Active" or "All" areas; the editor it runs for a
  // reply's text is a script that writes the text and dates the file ahead, since the reader
  // takes a file whose time has not moved for a letter left unwritten.
  bool StartReader(PtyScreen& reader, const std::string& packet, const std::string& area_mode) {
    const std::string editor = root_.File("editor.sh");
    WriteText(editor,
              "printf 'Count me in.\\nSee you there.\\n' > \"$1\"\n"
              "touch -d 2099-01-01 \"$1\"\n");
    PtyOptions options;
    options.dir = home_;
    return reader.Start(
        kReader,
        {"-editor", "/bin/sh " + editor, "-UseTaglines", "No", "-AreaMode", area_mode,
         "-LetterSort", "Number", "-UseColors", "No", "-ClockMode", "Off", "-Mouse", "No", packet},
        {"HOME=" + home_, kPath, "TERM=xterm", "LC_ALL=C.UTF-8"}, options);
  }

  TempDir root_;
  std::vector<std::string> bbs_env_;
  std::string msgbase_, start_, home_;
};

}  // namespace jolto::testing
