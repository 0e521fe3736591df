// An extended packet read and answered by a real offline reader: multimail, on a pseudo-terminal,
// opens the caller's packet from jolto L and shows a long sender and subject whole; the reply it
// writes, with a long subject and an area dropped, goes back through jolto U into the Hudson base.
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
#include "common/testing/pty_screen.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPath = "PATH=/usr/bin:/bin";
// Offsets in the door's records: ConfigFlags of Config.Jol; the name, the areas taken and
// UserFlags of a record of Users.Jol.
constexpr size_t kConfigFlagsAt = 6106;
constexpr size_t kUserRecordSize = 82;
constexpr size_t kUserAreasAt = 43;
constexpr size_t kUserFlagsAt = 80;

// As long as the base's fields for them are, and left as they are by the door's proper case.
const std::string kLongSender = "Maximilian Alexander Worthington Jr";
const std::string kLongSubject = "Harbor Light Turns Ten: Plans For The Party On The Waterside";
const std::string kReplySubject = "Count Me In For The Party, And I Shall Bring The Lighthouse!";

// A notice from the base while the fixture posts (a repair, a held file) means the sample is
// not what the test expects.
class FailingNotice : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { ADD_FAILURE() << text; }
};

class QwkeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kOfflineReader))
        << "multimail is one of the tests' packages (scripts/lib.sh)";
    ASSERT_EQ(kLongSender.size(), 35u);
    ASSERT_EQ(kLongSubject.size(), 60u);
    ASSERT_EQ(kReplySubject.size(), 60u);
    bbs_env_ = MakeSampleBbs(root_, "30");
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    bbs_env_.push_back(kPath);
    msgbase_ = root_.File("c/RA/MSGBASE/");
    start_ = root_.File("start/");
    home_ = root_.File("home/");
    for (const std::string& dir : {start_, home_}) fs::create_directory(dir);
  }

  // The sysop allows extended packets and the caller has chosen them.
  void TurnExtendedPacketsOn() {
    std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Jol"));
    config.at(kConfigFlagsAt) |= 0x02;
    WriteBytes(root_.File("c/RA/Config.Jol"), config);
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    users.at(JohnsRecord() + kUserFlagsAt) |= 0x08;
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

  // A new message in area 1, posted as another node's BBS would post it.
  void Post(const std::string& from, const std::string& subject, const std::string& text) {
    std::unique_ptr<Env> env = NewPosixEnv();
    FailingNotice notice;
    Host host{*env, notice, RetryPolicy{3, 100}};
    MessageBase base(host, msgbase_, false);
    base.OpenMessageBase();
    base.BeginMessage(NodeAddress{});
    HudsonMsgHdr& h = base.NewHeader();
    h.MsgAttr = kMsgLocal;
    h.PostDate = "12-24-94";
    h.PostTime = "18:30";
    h.ToName = "All";
    h.FromName = from;
    h.Subject = subject;
    base.AppendText(text);
    ASSERT_EQ(base.FinishMessage(1, kLocalArea), AppendResult::kPosted) << base.FailureText();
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

  TempDir root_;
  std::vector<std::string> bbs_env_;
  std::string msgbase_, start_, home_;
};

TEST_F(QwkeReaderTest, AReaderShowsNamesAndSubjectsWholeAndPostsALongSubject) {
  TurnExtendedPacketsOn();
  Post(kLongSender, kLongSubject, "Ten years on the air this spring.\r");
  ASSERT_EQ(Door("L").exit_code, 0) << ReadText(root_.File("door.out"));
  const std::string packet = home_ + "HARBOR.QWK";
  fs::rename(start_ + "HARBOR.QWK", packet);

  PtyScreen reader;
  ASSERT_TRUE(StartOfflineReader(reader, home_, root_.File("editor.sh"), packet,
                                 {"Count me in.", "See you there."}));
  ASSERT_TRUE(OpenToAreas(reader)) << reader.Text();
  EXPECT_TRUE(reader.WaitForText("Type: QWKE")) << "taken as an extended packet\n" << reader.Text();
  ASSERT_TRUE(reader.WaitForText("General Chit-Chat")) << reader.Text();

  // The area's letter list, then the letter: its sender and subject whole.
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Unread in General Chit-Chat")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Ten years on the air")) << reader.Text();
  EXPECT_TRUE(reader.Contains("From: " + kLongSender)) << reader.Text();
  EXPECT_TRUE(reader.Contains("Subj: " + kLongSubject)) << reader.Text();
  EXPECT_FALSE(reader.Contains("Subject: ")) << "the field lines are no text\n" << reader.Text();

  // A reply with a subject of its own, typed over the one offered.
  reader.TypeChar('r');
  ASSERT_TRUE(reader.WaitForText("Reply goes to area:")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("From: JOHN SMITH")) << reader.Text();
  reader.Type(kReplySubject);
  ASSERT_TRUE(reader.WaitForText("Subj: " + kReplySubject)) << reader.Text();
  reader.Send("\r");
  // The area takes public and private mail: the reader asks which.
  ASSERT_TRUE(reader.WaitForText("Make letter private?")) << reader.Text();
  reader.Send("\r");
  // Back in the letter once the editor has run and the reply packet is saved; then back to the
  // areas, where area 1 is dropped.
  const std::string reply_packet = home_ + "mmail/up/harbor.rep";
  ASSERT_TRUE(reader.WaitFor([&] {
    return fs::exists(reply_packet) && reader.Contains("Ten years on the air") &&
           !reader.Contains("From: JOHN SMITH");
  })) << reader.Text();
  reader.TypeChar('q');
  ASSERT_TRUE(reader.WaitForText("Unread in General Chit-Chat")) << reader.Text();
  reader.TypeChar('q');
  ASSERT_TRUE(reader.WaitForText("Active Areas")) << reader.Text();
  reader.TypeChar('U');
  ASSERT_TRUE(reader.WaitForText("-     1  General Chit-Chat")) << reader.Text();
  reader.Send("\x18");  // Ctrl-X: out at once, the reply packet saved again with the change
  ASSERT_EQ(reader.WaitExit(), 0) << reader.Text();

  fs::copy_file(reply_packet, start_ + "harbor.rep");
  const size_t before = Base().size();
  ProgramOutcome up = Door("U");
  ASSERT_EQ(up.exit_code, 0) << up.out;
  EXPECT_NE(up.out.find("1 Dropped\r\n"), std::string::npos) << up.out;
  auto base = Base();
  ASSERT_EQ(base.size(), before + 1) << up.out;
  {
    const auto& [h, text] = base.back();
    EXPECT_EQ(h.Subject, kReplySubject);
    EXPECT_EQ(h.FromName, "John Smith");
    EXPECT_EQ(h.ToName, kLongSender);
    EXPECT_EQ(h.Area, 1);
    EXPECT_EQ(text.rfind("Count me in.\rSee you there.\r", 0), 0u) << text;
  }
  const std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
  EXPECT_EQ(users.at(JohnsRecord() + kUserAreasAt) & 0x01, 0) << "area 1 dropped";
  EXPECT_NE(users.at(JohnsRecord() + kUserFlagsAt) & 0x08, 0) << "still extended";

  // The same packet again: its reply is known by the header's cut fields and moved aside.
  fs::copy_file(reply_packet, start_ + "harbor.rep");
  up = Door("U");
  ASSERT_EQ(up.exit_code, 0) << up.out;
  base = Base();
  ASSERT_EQ(base.size(), before + 2) << up.out;
  EXPECT_EQ(base.back().first.FromName, "Jolto");
  EXPECT_NE(base.back().second.find("Message appears to be a duplicate\r"), std::string::npos)
      << base.back().second;
}

}  // namespace
}  // namespace jolto::testing
