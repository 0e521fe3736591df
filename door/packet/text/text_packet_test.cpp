// The text packet: header lines, message lines with CR LF, control lines left out.
#include "door/packet/text/text_packet.h"

#include <gtest/gtest.h>

#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using TextPacketTest = PacketTest;
using Lines = std::vector<std::string>;

// Builds text packets from messages in a test base and compares the lines of the resulting file.
// The tests cover the header layout with its cut and odd values, the tear lines after a local
// message, and a write error that shows only at the close. Each sets MailType to kMailText before
// building, which selects this kind of packet.
TEST_F(TextPacketTest, MessagesWithTheirHeaderLines) {
  run.user.MailType = UserRecord::kMailText;
  run.config.BbsId = "FERN";
  AddArea(12, "A conference name longer than thirty characters");
  // The text opens with a control line of over 90 characters, which must vanish whole and leave no
  // wrapped remainder before "Hello".
  base.Add({.area = 12,
            .from = "Ann Other",
            .to = "John Smith",
            .subject = "Greetings",
            .attr = kMsgPrivate,
            .date = "11-05-91",
            .time = "09:15",
            .text = "\x01MSGID: 1:2/3 " + std::string(90, 'k') + "\rHello\r\rBye"});
  base.Add({.area = 12, .attr = kMsgReceived, .date = "13-01-92", .text = ""});
  Build();

  EXPECT_FALSE(InWork("MESSAGES.DAT"));
  // The first 30 characters of the name end in a space, hence two spaces before the bracket.
  const std::string group = "A conference name longer than  (12)";
  // The empty line inside the message comes out as a single space, while the one closing the
  // header is truly empty.
  EXPECT_EQ(ReadLines(Work("FERN.TXT")),
            (Lines{
                "=-=-=-=-=-=-=",
                "      To:  John Smith" + std::string(16, ' ') + " Message #:  1",
                "    From:  Ann Other" + std::string(17, ' ') + " Submitted:  05 Nov 91 09:15:00",
                " Subject:  Greetings" + std::string(17, ' ') + "    Status:  Private",
                "Received:  No" + std::string(29, ' ') + "Group:  " + group,
                "",
                "Hello",
                " ",
                "Bye",
                "=-=-=-=-=-=-=",
                "      To:  All" + std::string(23, ' ') + " Message #:  2",
                "    From:  Some One" + std::string(18, ' ') + " Submitted:  01 ??? 92 21:05:00",
                " Subject:  Subject" + std::string(19, ' ') + "    Status:  Public",
                "Received:  Yes" + std::string(28, ' ') + "Group:  " + group,
                "",
            }));
}

TEST_F(TextPacketTest, LocalNetStatusMessageEndsWithTheDoorsTearLines) {
  run.user.MailType = UserRecord::kMailText;
  AddArea(1, "Echo", kEchomailArea);
  run.areas.Area(1).OriginLine = "Origin here";
  // Network 1 is set for the area here and for the caller below.
  run.config.Area(1).Networks.Set(1, true);
  run.user.NetStatusNetworks.Set(1, true);
  base.Add({.area = 1, .attr = kMsgLocal, .text = "Text\r * Origin: mine\r"});
  Build();
  Lines lines = ReadLines(Work("BBSID.TXT"));
  // Skips the six header lines. The message's own origin line stays, and the door's two lines
  // follow it.
  EXPECT_EQ(Lines(lines.begin() + 6, lines.end()),
            (Lines{"Text", " * Origin: mine", "---", " \xFE JOLTO \xFE Origin here"}));
}

TEST_F(TextPacketTest, WriteFailureSurfacesWhenTheFileIsClosed) {
  run.user.MailType = UserRecord::kMailText;
  AddArea(1, "One");
  base.Add({.area = 1});
  OpenBase();
  // The few lines of this packet stay below the 4096-byte buffer, so the first write happens in
  // Close, and the message carries that write's code, 101.
  env.Fail(FileOp::kWrite, "BBSID.TXT", kDosWriteFailure);
  EXPECT_EQ(FatalText([&] { BuildPacket(run.Input()); }), "101: Error closing Text File");
}

}  // namespace
}  // namespace jolto::testing
