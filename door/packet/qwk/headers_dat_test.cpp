// HEADERS.DAT of a QWK packet, read back by a reader's own parser: one section per message
// under the offset of its header block, the fields the block cuts or does not hold, the time
// with its zone, the ids of the message and of the one it answers, and the control lines the
// text leaves out.
#include "door/packet/qwk/headers_dat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

#include "common/testing/headers_dat_reader.h"
#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

TEST(HeadersDatTimeTest, TheTimeWrittenWithItsZone) {
  const struct {
    const char* date;
    const char* time;
    int zone;
    const char* when;  // empty: no time known
  } cases[] = {
      {"01-06-95", "08:26", -480, "19950106082600-0800  fe20"},
      {"07-04-99", "23:59", -240, "19990704235900-0400  ff10"},
      {"03-05-24", "21:07", 60, "20240305210700+0100  003c"},
      {"03-05-92", "00:00", 330, "19920305000000+0530  014a"},
      {"12-31-79", "12:00", 0, "20791231120000Z      0000"},
      {"01-01-80", "12:00", -150, "19800101120000-0230  ff6a"},
      {"13-01-95", "12:00", 0, ""},
      {"01-32-95", "12:00", 0, ""},
      {"01-00-95", "12:00", 0, ""},
      {"01-06-95", "24:00", 0, ""},
      {"01-06-95", "08:60", 0, ""},
      {"1-6-95", "08:26", 0, ""},
      {"01-06-95", "8:26", 0, ""},
      {"xx-xx-xx", "08:26", 0, ""},
      {"", "", 0, ""},
  };
  for (const auto& c : cases) {
    HudsonMsgHdr h;
    h.PostDate = c.date;
    h.PostTime = c.time;
    std::optional<LocalTime> t = PostedAt(h);
    EXPECT_EQ(t.has_value(), *c.when != 0) << c.date << " " << c.time;
    if (t) {
      EXPECT_EQ(WhenText(*t, c.zone), c.when) << c.date << " " << c.time;
    }
  }
}

class HeadersDatTest : public PacketTest {
 protected:
  void SetUp() override {
    run.config.ConfigFlags = ConfigRecord::kHeadersDat;
    run.user.SetHeadersDat(true);
    run.config.BbsId = "HARBOR";
    env.SetUtcOffset(-300);
  }

  // The sections, each checked to name the header block of the message it stands for.
  std::vector<HeadersSection> Sections(const ReadPacket& p) {
    std::vector<HeadersSection> sections = ReadHeadersDat(ReadText(Work("HEADERS.DAT")));
    EXPECT_EQ(sections.size(), p.messages.size());
    for (size_t i = 0; i < sections.size() && i < p.messages.size(); ++i) {
      std::ostringstream offset;
      offset << std::hex << (p.messages[i].header_block - 1) * 128;
      EXPECT_EQ(sections[i].name, offset.str()) << "message " << p.messages[i].number;
    }
    return sections;
  }
};

TEST_F(HeadersDatTest, EachMessageHasASectionAtItsHeaderBlock) {
  AddArea(1, "Local");
  AddArea(2, "Netmail", kNetmailArea);
  const std::string from35 = "Maximilian Alexander Worthington II";
  const std::string to30 = "Bartholomew Fitzgerald-Jones Jr";
  const std::string subject60 = "Harbor Light Turns Ten: Plans For The Party On The Waterside";
  // Several blocks of text, so that the next header block is not the next block.
  base.Add({.area = 1,
            .from = "Sam Okafor",
            .to = "All",
            .subject = "Multinode setup",
            .date = "01-06-95",
            .time = "08:26",
            .text = std::string(300, 'x') + "\r"});
  base.Add({.area = 1,
            .from = from35,
            .to = to30,
            .subject = subject60,
            .date = "07-04-99",
            .time = "23:59",
            .reply_to = 1});
  // The header holds these whole, as it holds the first message's subject.
  base.Add({.area = 1, .from = "ANN", .to = "ALL", .subject = "Short", .date = "xx-xx-xx"});
  base.Add({.area = 2,
            .from = "Pete Oliver",
            .to = "Sue Pratt",
            .subject = "Which mailer?",
            .orig_zone = 2,
            .orig_net = 250,
            .orig_node = 10});
  // The header's field is this subject, blanks after it aside.
  base.Add({.area = 2,
            .from = "Pete Oliver",
            .to = "Sue Pratt",
            .subject = "@2:250/10 ",
            .orig_zone = 2,
            .orig_net = 250,
            .orig_node = 10});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 5u);
  std::vector<HeadersSection> s = Sections(p);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].name, "80") << "the first message's header follows the packet's own block";
  // The header holds these names whole, upper-cased.
  EXPECT_EQ(s[0].lines, (Lines{{"Message-ID", "<1.1@HARBOR>"},
                               {"WhenWritten", "19950106082600-0500  fed4"},
                               {"Conference", "1"}}));
  EXPECT_EQ(s[1].lines, (Lines{{"Message-ID", "<2.1@HARBOR>"},
                               {"In-Reply-To", "<1.1@HARBOR>"},
                               {"WhenWritten", "19990704235900-0500  fed4"},
                               {"Sender", from35},
                               {"Subject", subject60},
                               {"To", to30},
                               {"Conference", "1"}}));
  EXPECT_EQ(s[2].lines, (Lines{{"Message-ID", "<3.1@HARBOR>"}, {"Conference", "1"}}));
  // The header's subject is the sender's address there.
  EXPECT_EQ(s[3].lines, (Lines{{"Message-ID", "<4.2@HARBOR>"},
                               {"WhenWritten", "19920307210500-0500  fed4"},
                               {"Subject", "Which mailer?"},
                               {"Conference", "2"}}));
  EXPECT_FALSE(s[4].Get("Subject"));
}

// Each time written has the zone of its moment, on the days the clocks change too, whatever
// order the days come in.
TEST_F(HeadersDatTest, EachTimeHasTheZoneOfItsMoment) {
  // Summer time from 02:00 on 2 April 1995, the clocks then at 03:00.
  env.SetZone([](const LocalTime& t) {
    const auto at = std::tie(t.year, t.month, t.day, t.hour);
    return at >= std::make_tuple(1995, 4, 2, 3) ? -240 : -300;
  });
  AddArea(1, "Local");
  const std::pair<const char*, const char*> written[] = {
      {"04-01-95", "12:00"}, {"04-02-95", "01:30"}, {"04-02-95", "03:30"},
      {"04-03-95", "00:10"}, {"04-10-95", "12:00"}, {"04-02-95", "01:00"},
  };
  for (const auto& [date, time] : written) base.Add({.area = 1, .date = date, .time = time});
  Build();
  std::vector<std::string> when;
  for (const HeadersSection& s : Sections(Packet())) when.push_back(s.Get("WhenWritten").value());
  EXPECT_EQ(when,
            (std::vector<std::string>{"19950401120000-0500  fed4", "19950402013000-0500  fed4",
                                      "19950402033000-0400  ff10", "19950403001000-0400  ff10",
                                      "19950410120000-0400  ff10", "19950402010000-0500  fed4"}));
}

// The control lines the text leaves out come as the format's keys, in their order, and the text
// is what it is without HEADERS.DAT.
TEST_F(HeadersDatTest, ControlLinesTheTextLeavesOutAreGivenAsTheirKeys) {
  AddArea(1, "Echo", kEchomailArea);
  const std::string text =
      "\x01MSGID: 2:250/10 5f3a9c01\r"
      "\x01REPLY: 2:250/1 0badcafe\r"
      "\x01PID: Jolto 1.0\r"
      "\x01TID: Tosser 2\r"
      "\x01"
      "CHRS: CP437 2\r"
      "Hello there.\r"
      "Mid\x01line is text\r"
      "\n\x01"
      "FLAGS IMM,DIR\r"
      "\x01INTL 1:2/3 2:250/10\r"
      "\x01PATH: 250/10 \x8D"
      "1/1\r"
      "\x01SEEN-BY: 250/1 250/10\r"
      "\x01\r"
      "\x01"
      "AREA:HARBOR\r"
      "Bye\r"
      "\x01Via 2:250/10 without its carriage return";
  base.Add({.area = 1, .from = "SAM", .to = "ALL", .subject = "Kludges", .text = text});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 1u);
  std::vector<HeadersSection> s = Sections(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].lines, (Lines{{"Message-ID", "<1.1@HARBOR>"},
                               {"WhenWritten", "19920307210500-0500  fed4"},
                               {"X-FTN-MSGID", "2:250/10 5f3a9c01"},
                               {"X-FTN-REPLY", "2:250/1 0badcafe"},
                               {"X-FTN-PID", "Jolto 1.0"},
                               {"X-FTN-TID", "Tosser 2"},
                               {"X-FTN-CHRS", "CP437 2"},
                               {"X-FTN-Flags", "IMM,DIR"},
                               {"X-FTN-Kludge", "INTL 1:2/3 2:250/10"},
                               {"X-FTN-PATH", "250/10 1/1"},
                               {"X-FTN-SEEN-BY", "250/1 250/10"},
                               {"X-FTN-AREA", "HARBOR"},
                               {"X-FTN-Kludge", "Via 2:250/10 without its carriage return"},
                               {"Conference", "1"}}));

  const std::vector<std::string> lines = p.messages[0].lines;
  std::filesystem::remove_all(run.state.WorkDir);
  std::filesystem::create_directory(run.state.WorkDir);
  run.config.ConfigFlags = 0;
  run.state.LastReadNext = PerArea<uint16_t>{};
  run.base->CloseMessageBase();
  Build();
  EXPECT_EQ(Packet().messages.at(0).lines, lines);
}

// A value never breaks its line, whatever the base holds, and is cut where a reader cuts it.
TEST_F(HeadersDatTest, NoValueBreaksItsLine) {
  AddArea(1, "Local");
  base.Add({.area = 1,
            .from = "Eve\r\n[80]" + std::string(20, 'e'),
            .to = "All\nSender: Sysop" + std::string(10, 'a'),
            .subject = "Hi\x1b[2J" + std::string(30, 's'),
            .text = "\x01MSGID: " + std::string(1100, 'm') + "\r"});
  Build();
  std::vector<HeadersSection> s = Sections(Packet());
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Get("Sender"), "Eve[80]" + std::string(20, 'e'));
  EXPECT_EQ(s[0].Get("To"), "AllSender: Sysop" + std::string(10, 'a'));
  EXPECT_EQ(s[0].Get("Subject"), "Hi[2J" + std::string(30, 's'));
  EXPECT_EQ(s[0].Get("X-FTN-MSGID"), std::string(1023, 'm'));
}

// An extended packet gives the same fields in its text: the values agree.
TEST_F(HeadersDatTest, WithExtendedPacketsBothGiveTheSameFields) {
  run.config.ConfigFlags |= ConfigRecord::kQwkePackets;
  run.user.SetQwkePackets(true);
  AddArea(1, "Local");
  const std::string from35 = "Maximilian Alexander Worthington II";
  const std::string subject60(60, 's');
  base.Add({.area = 1, .from = from35, .to = "All", .subject = subject60});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].lines[0], "From: " + from35);
  EXPECT_EQ(p.messages[0].lines[1], "Subject: " + subject60);
  std::vector<HeadersSection> s = Sections(p);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Get("Sender"), from35);
  EXPECT_EQ(s[0].Get("Subject"), subject60);
  EXPECT_TRUE(InWork("TOREADER.EXT"));
}

// A packet that takes no message has no HEADERS.DAT, and a message the packet cannot take has no
// section.
TEST_F(HeadersDatTest, OnlyTheMessagesThePacketTakesHaveSections) {
  AddArea(1, "Quiet");
  run.user.SetRecvEmptyPackets(true);
  Build();
  EXPECT_TRUE(InWork("MESSAGES.DAT"));
  EXPECT_FALSE(InWork("HEADERS.DAT"));
  run.base->CloseMessageBase();

  std::string big;
  for (int i = 0; i < 600; ++i) big += std::string(70, 'b') + "\r";
  base.Add({.area = 1, .text = big});
  for (int i = 1; i < 230; ++i) base.Add({.area = 1, .text_of = 0});
  run.config.MaxMsgsPerConf = 999;
  run.user.MaxMsgsPerConf = 999;
  Build();
  ReadPacket p = Packet();
  EXPECT_EQ(p.messages.size(), 218u);
  std::vector<HeadersSection> s = Sections(p);
  EXPECT_EQ(s.back().Get("Message-ID"), "<218.1@HARBOR>");
}

// A file of many writes is whole: sections that run on from one write into the next, and one
// larger than the buffer it is begun in.
TEST_F(HeadersDatTest, AFileOfManyWritesIsWhole) {
  AddArea(1, "Echo", kEchomailArea);
  const auto path = [](int k) { return std::string(1000, static_cast<char>('a' + k % 26)); };
  const auto kludges = [&](int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += "\x01PATH: " + path(k) + "\r";
    return text + "Hello\r";
  };
  const int kMessages = 50;
  const int kLarge = 25;
  base.Add({.area = 1, .text = kludges(5)});
  for (int i = 1; i < kMessages; ++i) {
    if (i == kLarge) {
      base.Add({.area = 1, .text = kludges(100)});
    } else {
      base.Add({.area = 1, .text_of = 0});
    }
  }
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), size_t{kMessages});
  std::vector<HeadersSection> s = Sections(p);
  ASSERT_EQ(s.size(), size_t{kMessages});
  for (int i = 0; i < kMessages; ++i) {
    Lines expected{{"Message-ID", "<" + std::to_string(i + 1) + ".1@HARBOR>"},
                   {"WhenWritten", "19920307210500-0500  fed4"}};
    for (int k = 0; k < (i == kLarge ? 100 : 5); ++k) {
      expected.emplace_back("X-FTN-PATH", path(k));
    }
    expected.emplace_back("Conference", "1");
    EXPECT_EQ(s[static_cast<size_t>(i)].lines, expected) << "message " << i + 1;
  }
}

TEST_F(HeadersDatTest, FileErrorsAreFatalWithTheirTexts) {
  AddArea(1, "One");
  base.Add({.area = 1});
  OpenBase();
  const std::pair<FileOp, const char*> cases[] = {
      {FileOp::kCreate, "5: Error rewriting Headers.Dat"},
      {FileOp::kWrite, "5: Error writing Headers.Dat"},
      {FileOp::kClose, "5: Error closing Headers.Dat"},
  };
  for (auto [op, message] : cases) {
    env.ClearFaults();
    env.Fail(op, "HEADERS.DAT", kDosAccessDenied, -1);
    EXPECT_EQ(FatalText([&] { BuildPacket(run.Input()); }), message);
  }
}

}  // namespace
}  // namespace jolto::testing
