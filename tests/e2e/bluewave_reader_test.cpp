// A Blue Wave packet read and answered by a real offline reader: multimail, on a pseudo-terminal,
// opens the caller's packet from jolto L and shows each area with the messages the packet holds
// for it, names and subjects whole; the replies it writes (a public one, a private one and a
// netmail) go back through jolto U into the Hudson base as addressed, and the same reply packet
// again is caught as duplicates.
#include "common/testing/bluewave_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/hudson_base.h"
#include "common/testing/offline_reader.h"
#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/temp_dir.h"
#include "tests/e2e/reader_caller_test_fixture.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

// In a record of Users.Jol: the extras the caller takes, and his mail type.
constexpr size_t kUserNewFilesAt = 40;
constexpr size_t kUserScreensAt = 41;
constexpr size_t kUserBulletinsAt = 42;
constexpr size_t kUserMailTypeAt = 81;

// As long as the base's fields for them and the packet's allow, and left as they are by the
// door's proper case.
const std::string kLongSender = "Maximilian Alexander Worthington Jr";
const std::string kLongSubject =
    "Harbor Light Turns Ten: Plans For The Party On The Waterside, Saturday!";
const std::string kPublicSubject =
    "Count Me In For The Party, And I Shall Bring The Lighthouse Along, Too!";
const std::string kPrivateSubject = "Just Between Us: The Surprise For The Sysop";
const std::string kNetmailSubject =
    "Greetings Across The Zones, From The Harbor Light Crowd Of Callers";

// What the reader's editor writes into every reply, as the base keeps it.
constexpr const char* kReplyText = "Count me in.\rSee you there.\r";

class BlueWaveReaderTest : public ReaderCallerTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(kLongSender.size(), 35u);
    ASSERT_EQ(kLongSubject.size(), 71u);
    ASSERT_EQ(kPublicSubject.size(), 71u);
    ReaderCallerTest::SetUp();
    // The demo caller, the first door user, takes Blue Wave packets.
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    ASSERT_GE(users.size(), kUserRecordSize);
    users.at(kUserMailTypeAt) = 3;
    // No screens, bulletins or new files: the reader opens the packet at its areas.
    for (size_t at : {kUserNewFilesAt, kUserScreensAt, kUserBulletinsAt}) users.at(at) = 0;
    WriteBytes(msgbase_ + "Users.Jol", users);
  }
};

TEST_F(BlueWaveReaderTest, AReaderShowsEveryAreaWholeAndItsRepliesArePostedAsAddressed) {
  const uint16_t letter =
      Post(1, kLocalArea, kLongSender, "All", kLongSubject, "Ten years on the air this spring.\r");
  const uint16_t netmail = Post(4, kNetmailArea, "Ann Point", "John Smith", "Netmail For You",
                                "Ping from Ann.\r", kMsgLocal | kMsgPrivate);
  ASSERT_EQ(Door("L").exit_code, 0) << ReadText(root_.File("door.out"));
  std::string packet;
  for (const auto& e : fs::directory_iterator(start_)) packet = e.path().filename().string();
  ASSERT_EQ(packet.rfind("HARBOR.", 0), 0u) << packet;
  fs::rename(start_ + packet, home_ + packet);
  // What the packet holds, as the test's own reader finds it.
  const std::string unpacked = root_.File("unpacked/");
  fs::create_directory(unpacked);
  ASSERT_EQ(RunProgram("/usr/bin/unzip", {"-q", home_ + packet}, bbs_env_, unpacked,
                       root_.File("unzip.out"))
                .exit_code,
            0);
  const BwReadPacket held =
      ReadBlueWavePacket(ReadBytes(unpacked + "HARBOR.INF"), ReadBytes(unpacked + "HARBOR.MIX"),
                         ReadBytes(unpacked + "HARBOR.FTI"), ReadBytes(unpacked + "HARBOR.DAT"));

  PtyScreen reader;
  ASSERT_TRUE(StartOfflineReader(reader, home_, root_.File("editor.sh"), home_ + packet,
                                 {"Count me in.", "See you there."}, "All"));
  ASSERT_TRUE(reader.WaitFor([&] {
    return reader.Contains("Edit .mmailrc now?") || reader.Contains("All Areas");
  })) << reader.Text();
  if (reader.Contains("Edit .mmailrc now?")) reader.Send("n\r");
  ASSERT_TRUE(reader.WaitForText("All Areas")) << reader.Text();
  // The reader draws its screen in pieces: the packet's type may come after the area list's title.
  EXPECT_TRUE(reader.WaitForText("Type: Blue Wave")) << reader.Text();
  // Each area with messages shows as many as the packet holds for it, under its own title; the
  // personal letters are found in the areas.
  std::vector<std::pair<std::string, std::regex>> rows;
  for (const BwReadArea& a : held.areas) {
    if (a.total == 0) continue;
    rows.emplace_back(a.title, " " + a.number + "  " + a.title.substr(0, 20) + "[^0-9]*" +
                                   std::to_string(a.total) + " ");
  }
  EXPECT_EQ(rows.size(), 3u) << "areas 1, 4 and 5";
  reader.WaitFor([&] {
    return std::all_of(rows.begin(), rows.end(),
                       [&](const auto& r) { return std::regex_search(reader.Text(), r.second); });
  });
  for (const auto& [title, row] : rows) {
    EXPECT_TRUE(std::regex_search(reader.Text(), row)) << title << "\n" << reader.Text();
  }
  EXPECT_TRUE(std::regex_search(reader.Text(), std::regex("PERS  Letters addressed to you +1 ")))
      << reader.Text();

  // The long letter in area 1, whole; answered in public, then in private.
  reader.TypeChar('+');
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Unread in General Chit-Chat")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Ten years on the air")) << reader.Text();
  EXPECT_TRUE(reader.WaitForText("From: " + kLongSender)) << reader.Text();
  EXPECT_TRUE(reader.WaitForText("Subj: " + kLongSubject)) << reader.Text();
  ASSERT_TRUE(ReplyToLetter(reader, kPublicSubject, 'n')) << reader.Text();
  ASSERT_TRUE(ReplyToLetter(reader, kPrivateSubject, 'y', /*again=*/true)) << reader.Text();

  // The netmail to the caller, from its sender's address, answered there.
  reader.TypeChar('q');
  ASSERT_TRUE(reader.WaitForText("Unread in General Chit-Chat")) << reader.Text();
  reader.TypeChar('q');
  ASSERT_TRUE(reader.WaitForText("All Areas")) << reader.Text();
  reader.TypeChar('-');
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Letters addressed to you")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Ping from Ann.")) << reader.Text();
  EXPECT_TRUE(reader.WaitForText("From: Ann Point @ 2:250/10")) << reader.Text();
  reader.TypeChar('r');
  ASSERT_TRUE(reader.WaitForText("Reply goes to area:")) << reader.Text();
  reader.Send("\r");
  ASSERT_TRUE(reader.WaitForText("Addr: 2:250/10")) << reader.Text();
  reader.Type(kNetmailSubject);
  ASSERT_TRUE(reader.WaitForText(kNetmailSubject.substr(kNetmailSubject.size() - 30)))
      << reader.Text();
  reader.Send("\r");
  const std::string reply_packet = home_ + "mmail/up/harbor.new";
  ASSERT_TRUE(reader.WaitFor([&] {
    return fs::exists(reply_packet) && reader.Contains("Ping from Ann.") &&
           !reader.Contains("From: JOHN SMITH");
  })) << reader.Text();
  reader.Send("\x18");  // Ctrl-X: out at once, the reply packet saved
  ASSERT_EQ(reader.WaitExit(), 0) << reader.Text();

  fs::copy_file(reply_packet, start_ + "harbor.new");
  const size_t before = Base().size();
  ProgramOutcome up = Door("U");
  ASSERT_EQ(up.exit_code, 0) << up.out;
  auto base = Base();
  ASSERT_EQ(base.size(), before + 3) << up.out;
  EXPECT_FALSE(fs::exists(start_ + "harbor.new")) << "every reply posted";
  {
    const auto& [h, text] = base[before];
    EXPECT_EQ(h.Area, 1);
    EXPECT_EQ(h.ToName, kLongSender);
    EXPECT_EQ(h.FromName, "John Smith");
    EXPECT_EQ(h.Subject, kPublicSubject);
    EXPECT_EQ(h.ReplyTo, letter) << "the reply names the letter it answers";
    EXPECT_EQ(h.MsgAttr & kMsgPrivate, 0);
    EXPECT_EQ(text.rfind(kReplyText, 0), 0u) << text;
  }
  {
    const auto& [h, text] = base[before + 1];
    EXPECT_EQ(h.Area, 1);
    EXPECT_EQ(h.ToName, kLongSender);
    EXPECT_EQ(h.Subject, kPrivateSubject);
    EXPECT_EQ(h.ReplyTo, letter);
    EXPECT_NE(h.MsgAttr & kMsgPrivate, 0);
  }
  {
    const auto& [h, text] = base[before + 2];
    EXPECT_EQ(h.Area, 4);
    EXPECT_EQ(h.ToName, "Ann Point");
    EXPECT_EQ(h.Subject, kNetmailSubject);
    EXPECT_EQ(h.ReplyTo, netmail);
    EXPECT_EQ(std::vector<int>({h.DestZone, h.DestNet, h.DestNode}),
              std::vector<int>({2, 250, 10}));
    EXPECT_NE(h.MsgAttr & kMsgPrivate, 0);
    EXPECT_EQ(text.rfind(kReplyText, 0), 0u) << text;
  }

  // The same reply packet again: every reply is known and moved aside.
  fs::copy_file(reply_packet, start_ + "harbor.new");
  up = Door("U");
  ASSERT_EQ(up.exit_code, 0) << up.out;
  base = Base();
  ASSERT_EQ(base.size(), before + 6) << up.out;
  for (size_t i = before + 3; i < base.size(); ++i) {
    EXPECT_EQ(base[i].first.FromName, "Jolto") << i;
    EXPECT_EQ(base[i].first.Area, 1) << i;
    EXPECT_NE(base[i].second.find("Message appears to be a duplicate\r"), std::string::npos)
        << base[i].second;
  }
}

}  // namespace
}  // namespace jolto::testing
