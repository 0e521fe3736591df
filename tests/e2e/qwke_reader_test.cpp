// An extended packet read and answered by a real offline reader: multimail, on a pseudo-terminal,
// opens the caller's packet from jolto L and shows a long sender and subject whole; the reply it
// writes, with a long subject and an area dropped, goes back through jolto U into the Hudson base.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/offline_reader.h"
#include "common/testing/pty_screen.h"
#include "tests/e2e/reader_caller_test_fixture.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

// As long as the base's fields for them are, and left as they are by the door's proper case.
const std::string kLongSender = "Maximilian Alexander Worthington Jr";
const std::string kLongSubject = "Harbor Light Turns Ten: Plans For The Party On The Waterside";
const std::string kReplySubject = "Count Me In For The Party, And I Shall Bring The Lighthouse!";

class QwkeReaderTest : public ReaderCallerTest {
 protected:
  void SetUp() override {
    ReaderCallerTest::SetUp();
    ASSERT_EQ(kLongSender.size(), 35u);
    ASSERT_EQ(kLongSubject.size(), 60u);
    ASSERT_EQ(kReplySubject.size(), 60u);
  }

  // The sysop allows extended packets and the caller has chosen them.
  void TurnExtendedPacketsOn() {
    SetConfigFlags(0x02);
    SetJohns(kUserFlagsAt, 0x08);
  }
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
  EXPECT_TRUE(reader.WaitForText("From: " + kLongSender)) << reader.Text();
  EXPECT_TRUE(reader.WaitForText("Subj: " + kLongSubject)) << reader.Text();
  EXPECT_FALSE(reader.Contains("Subject: ")) << "the field lines are no text\n" << reader.Text();

  // A reply with a subject of its own, typed over the one offered.
  // The area takes public and private mail: the reader asks which.
  ASSERT_TRUE(ReplyToLetter(reader, kReplySubject, 'n')) << reader.Text();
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
