// Reply links with a real offline reader: multimail answers a message of the caller's packet
// from jolto L; jolto U posts the answer linked both ways to it (the sample BBS links replies);
// and the next packet carries the link in the answer's header and, in HEADERS.DAT, as the ids of
// the answer and of the message answered, the ones the earlier packet gave that message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "common/testing/headers_dat_reader.h"
#include "common/testing/offline_reader.h"
#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/qwk_reader.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPath = "PATH=/usr/bin:/bin";
// Offsets in the door's records: ConfigFlags of Config.Jol; the name, RecvOwnMsgs and UserFlags
// of a record of Users.Jol.
constexpr size_t kConfigFlagsAt = 6106;
constexpr size_t kUserRecordSize = 82;
constexpr size_t kRecvOwnMsgsAt = 76;
constexpr size_t kUserFlagsAt = 80;
const std::string kSubject = "Lighthouse Party";

class NoticeFails : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { ADD_FAILURE() << text; }
};

class ReplyLinksReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kOfflineReader))
        << "multimail is one of the tests' packages (scripts/lib.sh)";
    bbs_env_ = MakeSampleBbs(root_, "30");
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    bbs_env_.push_back(kPath);
    msgbase_ = root_.File("c/RA/MSGBASE/");
    start_ = root_.File("start/");
    home_ = root_.File("home/");
    for (const std::string& dir : {start_, home_}) fs::create_directory(dir);
  }

  // HEADERS.DAT allowed and chosen; the sample's sysop links replies already.
  void TurnHeadersOn() {
    std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Jol"));
    ASSERT_NE(config.at(kConfigFlagsAt) & 0x04, 0) << "Link Replies on in the sample";
    config.at(kConfigFlagsAt) |= 0x08;
    WriteBytes(root_.File("c/RA/Config.Jol"), config);
    SetJohn(kUserFlagsAt, 0x10);
  }
  void SetJohn(size_t at, uint8_t bits) {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    for (size_t r = 0; r + kUserRecordSize <= users.size(); r += kUserRecordSize) {
      if (std::string(users.begin() + static_cast<long>(r) + 1,
                      users.begin() + static_cast<long>(r) + 1 + users[r]) == "John Smith") {
        users.at(r + at) |= bits;
      }
    }
    WriteBytes(msgbase_ + "Users.Jol", users);
  }

  // A new message in area 1, posted as another node's BBS would post it; its number.
  uint16_t Post() {
    std::unique_ptr<Env> env = NewPosixEnv();
    NoticeFails notice;
    Host host{*env, notice, RetryPolicy{3, 100}};
    MessageBase base(host, msgbase_, false);
    base.OpenMessageBase();
    base.BeginMessage(NodeAddress{});
    HudsonMsgHdr& h = base.NewHeader();
    h.MsgAttr = kMsgLocal;
    h.PostDate = "12-24-94";
    h.PostTime = "18:30";
    h.ToName = "All";
    h.FromName = "Maximilian Alexander Worthington Jr";
    h.Subject = kSubject;
    base.AppendText("Ten years on the air this spring.\r");
    EXPECT_EQ(base.FinishMessage(1, kLocalArea), AppendResult::kPosted) << base.FailureText();
    base.CloseMessageBase();
    return h.MsgNumber;
  }

  ProgramOutcome Door(const std::string& mode) {
    return RunProgram(std::string(JOLTO_BIN_DIR) + "/jolto", {mode, "John", "Smith"}, bbs_env_,
                      start_, root_.File("door.out"));
  }

  // The packet jolto L left, unpacked into dir: its messages and its HEADERS.DAT sections.
  void Unpack(const std::string& dir, ReadPacket* packet, std::vector<HeadersSection>* sections) {
    fs::create_directory(dir);
    ProgramOutcome unzip = RunProgram("/usr/bin/unzip", {"-q", start_ + "HARBOR.QWK", "-d", dir},
                                      {kPath}, root_.path(), root_.File("unzip.out"));
    ASSERT_EQ(unzip.exit_code, 0) << unzip.out;
    *packet = ReadMessagesDat(ReadBytes(dir + "/MESSAGES.DAT"));
    *sections = ReadHeadersDat(ReadText(dir + "/HEADERS.DAT"));
    ASSERT_EQ(sections->size(), packet->messages.size());
  }

  // The section of the message of that number, and the message.
  static const HeadersSection* SectionOf(const ReadPacket& packet,
                                         const std::vector<HeadersSection>& sections,
                                         uint16_t number, const ReadMessage** message) {
    for (size_t i = 0; i < packet.messages.size(); ++i) {
      if (packet.messages[i].number != std::to_string(number)) continue;
      *message = &packet.messages[i];
      std::ostringstream offset;
      offset << std::hex << (packet.messages[i].header_block - 1) * 128;
      EXPECT_EQ(sections[i].name, offset.str());
      return &sections[i];
    }
    ADD_FAILURE() << "no message " << number << " in the packet";
    return nullptr;
  }

  HudsonMsgHdr Header(uint16_t number) {
    const std::vector<uint8_t> hdr = ReadBytes(msgbase_ + "MsgHdr.Bbs");
    for (size_t at = 0; at + HudsonMsgHdr::kSize <= hdr.size(); at += HudsonMsgHdr::kSize) {
      HudsonMsgHdr h = HudsonMsgHdr::Decode(hdr.data() + at);
      if (h.MsgNumber == number) return h;
    }
    ADD_FAILURE() << "no message " << number << " in the base";
    return HudsonMsgHdr{};
  }

  TempDir root_;
  std::vector<std::string> bbs_env_;
  std::string msgbase_, start_, home_;
};

TEST_F(ReplyLinksReaderTest, AnAnswerIsLinkedToItsMessageAndTheNextPacketCarriesTheLink) {
  TurnHeadersOn();
  const uint16_t original = Post();
  ASSERT_EQ(Door("L").exit_code, 0) << ReadText(root_.File("door.out"));
  ReadPacket first;
  std::vector<HeadersSection> first_sections;
  ASSERT_NO_FATAL_FAILURE(Unpack(root_.File("first"), &first, &first_sections));
  const ReadMessage* asked = nullptr;
  const HeadersSection* asked_section = SectionOf(first, first_sections, original, &asked);
  ASSERT_NE(asked_section, nullptr);
  const std::string asked_id = "<" + std::to_string(original) + ".1@HARBOR>";
  EXPECT_EQ(asked_section->Get("Message-ID"), asked_id);
  EXPECT_EQ(asked_section->Get("Sender"), "Maximilian Alexander Worthington Jr");
  const std::string packet = home_ + "HARBOR.QWK";
  fs::rename(start_ + "HARBOR.QWK", packet);

  // The reader takes a packet with HEADERS.DAT as any other; the letter is answered from its
  // own screen, the subject as offered.
  PtyScreen reader;
  ASSERT_TRUE(StartOfflineReader(reader, home_, root_.File("editor.sh"), packet, {"Count me in."}));
  ASSERT_TRUE(OpenToAreas(reader)) << reader.Text();
  ASSERT_TRUE(reader.WaitForText("General Chit")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Unread in General Chit")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Ten years on the air")) << reader.Text();
  reader.TypeChar('r');
  ASSERT_TRUE(reader.WaitForText("Reply goes to area:")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Subj: Re: " + kSubject)) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Make letter private?")) << reader.Text();
  reader.Send("\r");
  const std::string reply_packet = home_ + "mmail/up/harbor.rep";
  ASSERT_TRUE(reader.WaitFor([&] {
    return fs::exists(reply_packet) && reader.Contains("Ten years on the air") &&
           !reader.Contains("Make letter private?");
  })) << reader.Text();
  reader.Send("\x18");  // Ctrl-X: out at once
  ASSERT_EQ(reader.WaitExit(), 0) << reader.Text();

  // From now on the caller's own messages come in his packets: his answer comes back.
  SetJohn(kRecvOwnMsgsAt, 0x01);
  fs::copy_file(reply_packet, start_ + "harbor.rep");
  ProgramOutcome up = Door("U");
  ASSERT_EQ(up.exit_code, 0) << up.out;
  const std::vector<uint8_t> info = ReadBytes(msgbase_ + "MsgInfo.Bbs");
  const auto answer = static_cast<uint16_t>(info.at(2) | (info.at(3) << 8));
  const HudsonMsgHdr posted = Header(answer);
  EXPECT_EQ(posted.Subject, "Re: " + kSubject);
  EXPECT_EQ(posted.ReplyTo, original) << "the answer names the message answered";
  EXPECT_EQ(Header(original).NextReply, answer) << "and that message its answer";

  // The next packet: the answer's header names the message answered, and its section gives the
  // ids, the one answered as the first packet gave it.
  ASSERT_EQ(Door("L").exit_code, 0) << ReadText(root_.File("door.out"));
  ReadPacket next;
  std::vector<HeadersSection> next_sections;
  ASSERT_NO_FATAL_FAILURE(Unpack(root_.File("next"), &next, &next_sections));
  const ReadMessage* reply = nullptr;
  const HeadersSection* reply_section = SectionOf(next, next_sections, answer, &reply);
  ASSERT_NE(reply_section, nullptr);
  EXPECT_EQ(reply->reply_to, std::to_string(original));
  EXPECT_EQ(reply_section->Get("In-Reply-To"), asked_id);
  EXPECT_EQ(reply_section->Get("Message-ID"), "<" + std::to_string(answer) + ".1@HARBOR>");

  // And the reader shows the answer there (its own copy of the replies, sent, is gone).
  fs::remove(reply_packet);
  fs::rename(start_ + "HARBOR.QWK", packet);
  PtyScreen again;
  ASSERT_TRUE(StartOfflineReader(again, home_, root_.File("editor.sh"), packet, {"-"}));
  ASSERT_TRUE(OpenToAreas(again)) << again.Text();
  ASSERT_TRUE(again.WaitForText("General Chit")) << again.Text();
  again.Send("\r");
  ASSERT_TRUE(again.WaitForText("Unread in General Chit")) << again.Text();
  // The list shows subjects without their "Re:".
  EXPECT_TRUE(again.WaitForText(std::to_string(answer) + "  JOHN SMITH")) << again.Text();
  again.Send("\r");
  EXPECT_TRUE(again.WaitForText("Subj: Re: " + kSubject)) << again.Text();
  EXPECT_TRUE(again.WaitForText("Count me in.")) << again.Text();
  again.Send("\x18");
  EXPECT_EQ(again.WaitExit(), 0) << again.Text();
}

}  // namespace
}  // namespace jolto::testing
