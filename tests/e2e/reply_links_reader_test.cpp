// Reply links with a real offline reader: multimail answers a message of the caller's packet
// from jolto L; jolto U posts the answer linked both ways to it (the sample BBS links replies);
// and the next packet carries the link in the answer's header and, in HEADERS.DAT, as the ids of
// the answer and of the message answered, the ones the earlier packet gave that message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/headers_dat_reader.h"
#include "common/testing/offline_reader.h"
#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/qwk_reader.h"
#include "tests/e2e/reader_caller_test_fixture.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSubject = "Lighthouse Party";

class ReplyLinksReaderTest : public ReaderCallerTest {
 protected:
  // HEADERS.DAT allowed and chosen; the sample's sysop links replies already.
  void TurnHeadersOn() {
    ASSERT_NE(ReadBytes(root_.File("c/RA/Config.Jol")).at(kConfigFlagsAt) & 0x04, 0)
        << "Link Replies on in the sample";
    SetConfigFlags(0x08);
    SetJohns(kUserFlagsAt, 0x10);
  }

  // The packet jolto L left, unpacked into dir: its messages and its HEADERS.DAT sections.
  void Unpack(const std::string& dir, ReadPacket* packet, std::vector<HeadersSection>* sections) {
    fs::create_directory(dir);
    ProgramOutcome unzip =
        RunProgram("/usr/bin/unzip", {"-q", start_ + "HARBOR.QWK", "-d", dir},
                   {"PATH=/usr/bin:/bin"}, root_.path(), root_.File("unzip.out"));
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
};

TEST_F(ReplyLinksReaderTest, AnAnswerIsLinkedToItsMessageAndTheNextPacketCarriesTheLink) {
  TurnHeadersOn();
  const uint16_t original =
      Post("Maximilian Alexander Worthington Jr", kSubject, "Ten years on the air this spring.\r");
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
  // The reader on the packet, at the letters of area 1 (a plain packet names it in short).
  const auto open_area = [&](PtyScreen& r, const std::string& reply_text) {
    ASSERT_TRUE(StartOfflineReader(r, home_, root_.File("editor.sh"), packet, {reply_text}));
    ASSERT_TRUE(OpenToAreas(r)) << r.Text();
    ASSERT_TRUE(r.WaitForText("General Chit")) << r.Text();
    r.Send("\r");
    ASSERT_TRUE(r.WaitForText("Unread in General Chit")) << r.Text();
  };
  PtyScreen reader;
  ASSERT_NO_FATAL_FAILURE(open_area(reader, "Count me in."));
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Ten years on the air")) << reader.Text();
  ASSERT_TRUE(ReplyToLetter(reader, "", 'n')) << reader.Text();
  const std::string reply_packet = home_ + "mmail/up/harbor.rep";
  ASSERT_TRUE(reader.WaitFor([&] {
    return fs::exists(reply_packet) && reader.Contains("Ten years on the air") &&
           !reader.Contains("Make letter private?");
  })) << reader.Text();
  reader.Send("\x18");  // Ctrl-X: out at once
  ASSERT_EQ(reader.WaitExit(), 0) << reader.Text();

  // From now on the caller's own messages come in his packets: his answer comes back.
  SetJohns(kRecvOwnMsgsAt, 0x01);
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
  ASSERT_NO_FATAL_FAILURE(open_area(again, "-"));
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
