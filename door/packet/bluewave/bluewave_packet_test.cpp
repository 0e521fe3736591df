// The Blue Wave packet read back by an independent reader: the area list with its flags, the
// index, the headers grouped by area with names and subjects whole, the texts, the screens.
#include "door/packet/bluewave/bluewave_packet.h"

#include <gtest/gtest.h>

#include "common/testing/bluewave_reader.h"
#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using Lines = std::vector<std::string>;

// Fixture for packets named FERN: the constructor picks Blue Wave for the user's mail type and
// sets the BbsId that the writer puts before .INF, .MIX, .FTI and .DAT. A test sets up areas and
// messages, builds, then reads the files back.
class BlueWavePacketTest : public PacketTest {
 protected:
  BlueWavePacketTest() {
    run.user.MailType = UserRecord::kMailBlueWave;
    run.config.BbsId = "FERN";
    run.bbs.Config.BbsName = "Fern BBS";
    run.bbs.Config.SysopName = "Sue Sysop";
    run.bbs.Config.NodeAddresses[0] = NodeAddress{2, 250, 10, 0};
  }

  // Needs a build whose packet was wanted: Finish writes .MIX and .FTI only then, while .DAT and
  // .INF are written either way.
  BwReadPacket Read() const {
    return ReadBlueWavePacket(ReadBytes(Work("FERN.INF")), ReadBytes(Work("FERN.MIX")),
                              ReadBytes(Work("FERN.FTI")), ReadBytes(Work("FERN.DAT")));
  }
};

// Follows four messages from areas 3, 1, 1 and 9 through the grouping in WriteIndexes. Handed over
// in that order they are headers 0 to 3; area 1 gets records 0 and 1, area 3 record 2 and area 9
// record 3, so the .FTI holds headers 1, 2, 0, 3. Area 3's index entry then points at byte 2 * 186
// = 372.
TEST_F(BlueWavePacketTest, AReaderFindsEveryMessageInItsAreaWithNamesAndSubjectsWhole) {
  AddArea(1, "General Chit-Chat");
  AddArea(3, "FidoNet Netmail", kNetmailArea);
  AddArea(5, "Quiet but taken");
  AddArea(6, "Not taken");
  // With no messages and not selected, area 6 is skipped by WriteIndexes but still listed by
  // WriteAreaList.
  run.state.AreaSelected[6] = false;
  run.areas.Area(9).AreaName =
      "Elsewhere";  // the caller may not read it; his mail comes all the same
  run.user.SetScanAllAreas(true);
  // 35 characters, exactly the width of the name field, so a cut one character too early would
  // show.
  const std::string long_name = "Maximilian Alexander Worthington Jr";
  // One character more than the subject field's 71, so that the cut in KeptHeaders::Add is
  // exercised.
  const std::string long_subject(72, 's');
  // The index mixes the areas; the headers come grouped by area.
  base.Add({.area = 3,
            .from = "Ann Point",
            .to = "John Smith",
            .subject = "Ping",
            .attr = kMsgPrivate,
            .date = "01-02-24",
            .time = "08:15",
            .text = "\x01MSGID: 1:234/6 5f9a01c2\rPing from a neighbour.\r",
            .orig_zone = 1,
            .orig_net = 234,
            .orig_node = 6});
  base.Add({.area = 1,
            .from = long_name,
            .subject = long_subject,
            .attr = kMsgLocal | kMsgReceived,
            .text = "Welcome\r\rto the BBS."});
  // The empty text still takes one byte of the .DAT, since AddMessage puts a blank before the
  // lines of each text.
  base.Add({.area = 1,
            .from = "Jane Roe",
            .to = "JOHN SMITH",
            .subject = "Re: Welcome",
            .text = "",
            .reply_to = 2});
  base.Add({.area = 9, .to = "John Smith", .subject = "Over here"});
  Build();

  const BwReadPacket p = Read();
  EXPECT_EQ(p.version, 3);
  EXPECT_EQ(p.login_name, "JOHN SMITH");
  EXPECT_EQ(p.alias_name, "");
  EXPECT_EQ(p.system_name, "Fern BBS");
  EXPECT_EQ(p.sysop, "Sue Sysop");
  EXPECT_EQ(std::vector<uint16_t>({p.zone, p.net, p.node, p.point}),
            std::vector<uint16_t>({2, 250, 10, 0}));
  EXPECT_EQ(p.packet_id, "FERN");
  // The record sizes the file states of itself: the .INF header and area entry, the .MIX entry and
  // the .FTI header. The reader steps by these, so they must agree with what the encoders write.
  EXPECT_EQ(std::vector<int>({p.header_len, p.area_len, p.mix_len, p.fti_len}),
            std::vector<int>({1230, 80, 14, 186}));
  EXPECT_EQ(p.uses_upl, 1);
  EXPECT_EQ(p.from_to_len, 35);
  EXPECT_EQ(p.subject_len, 71);

  // Every area he may read and every area his mail came from, in area order; an index entry for
  // each that holds messages or that he takes.
  ASSERT_EQ(p.areas.size(), 5u);
  Lines numbers, tags, titles, indexed;
  for (const BwReadArea& a : p.areas) {
    numbers.push_back(a.number);
    tags.push_back(a.tag);
    titles.push_back(a.title);
    if (a.indexed) indexed.push_back(a.number);
  }
  EXPECT_EQ(numbers, (Lines{"1", "3", "5", "6", "9"}));
  EXPECT_EQ(tags, (Lines{"GENERAL_CHIT-CHAT", "FIDONET_NETMAIL", "QUIET_BUT_TAKEN", "NOT_TAKEN",
                         "ELSEWHERE"}));
  EXPECT_EQ(titles[0], "General Chit-Chat");
  EXPECT_EQ(indexed, (Lines{"1", "3", "5", "9"}));

  const BwReadArea& general = BwArea(p, "1");
  EXPECT_EQ(general.total, 2);
  // Only the reply to JOHN SMITH counts as personal; the welcome is addressed to All.
  EXPECT_EQ(general.personal, 1);
  ASSERT_EQ(general.messages.size(), 2u);
  const BwReadMessage& welcome = general.messages[0];
  EXPECT_EQ(welcome.from, long_name);
  EXPECT_EQ(welcome.to, "All");
  EXPECT_EQ(welcome.subject, std::string(71, 's')) << "the field holds 71 characters";
  EXPECT_EQ(welcome.date, "07 Mar 92  21:05:00");
  EXPECT_EQ(welcome.number, 2);
  EXPECT_EQ(welcome.reply_at, 0);
  EXPECT_EQ(welcome.flags, 0x0104) << "local, read";
  // The empty line between the two carriage returns is expected back as a single blank, not
  // dropped.
  EXPECT_EQ(welcome.lines, (Lines{"Welcome", " ", "to the BBS."}));
  const BwReadMessage& reply = general.messages[1];
  EXPECT_EQ(reply.to, "JOHN SMITH");
  EXPECT_EQ(reply.reply_to, 2);
  EXPECT_EQ(reply.lines, Lines{}) << "an empty text is its blank alone";
  EXPECT_EQ(reply.text_length, 1u);

  const BwReadArea& netmail = BwArea(p, "3");
  ASSERT_EQ(netmail.messages.size(), 1u);
  const BwReadMessage& ping = netmail.messages[0];
  EXPECT_EQ(ping.subject, "Ping") << "the subject stays the subject";
  EXPECT_EQ(ping.date, "02 Jan 24  08:15:00");
  EXPECT_EQ(std::vector<uint16_t>({ping.orig_zone, ping.orig_net, ping.orig_node}),
            std::vector<uint16_t>({1, 234, 6}));
  EXPECT_EQ(ping.flags, 0x0001) << "private";
  EXPECT_EQ(ping.lines, Lines{"Ping from a neighbour."}) << "control lines go as in QWK";
  EXPECT_EQ(netmail.personal, 1);

  EXPECT_EQ(BwArea(p, "5").total, 0);
  EXPECT_EQ(BwArea(p, "9").messages.at(0).subject, "Over here");
  // 0x0001 is the scanning bit and 0x1000 the personal-only bit. AreaFlags sets both for an area
  // that is not selected but had messages exported, the first alone for a selected one, and
  // neither for area 6.
  EXPECT_EQ(BwArea(p, "9").flags & 0x1001, 0x1001) << "scanned for his own mail alone";
  EXPECT_EQ(general.flags & 0x1001, 0x0001);
  EXPECT_EQ(BwArea(p, "6").flags & 0x1001, 0) << "neither taken nor holding his mail";
  EXPECT_EQ(welcome.orig_zone, 0) << "an origin only for netmail";
}

// The writer keeps one line splitter for all messages and tells it of the area through
// net_status_, so a value left over from the message before would change the lines of the next one
// here.
TEST_F(BlueWavePacketTest, OnlyANetStatusAreaNamesTheDoorInOriginAndTearLines) {
  AddArea(1, "Echo", kEchomailArea);
  AddArea(2, "Plain", kEchomailArea);
  run.areas.Area(1).OriginLine = "Test BBS (1:2/3)";
  // Net status needs both sides: the area belongs to network 2 and the user has network 2 switched
  // on. Area 2 is in no such network and keeps its lines as stored.
  run.config.Area(1).Networks.Set(2, true);
  run.user.NetStatusNetworks.Set(2, true);
  const std::string origin = " * Origin: My BBS (1:2/3)\r";
  // The areas take turns, so that each message's lines follow the rules of its own.
  base.Add({.area = 1, .attr = kMsgLocal, .text = "Hi\r"});
  base.Add({.area = 2, .text = "Hi\r" + origin});
  base.Add({.area = 1, .text = "Hi\r" + origin});
  base.Add({.area = 2, .attr = kMsgLocal, .text = "Hi\r"});
  Build();

  const BwReadPacket p = Read();
  const BwReadArea& echo = BwArea(p, "1");
  ASSERT_EQ(echo.messages.size(), 2u);
  // A local message in the net status area gains a tear line and an origin built from the area's
  // OriginLine. The next check is of the other path: an origin already in the text is replaced in
  // AppendTextLine, with the door's name in mixed case.
  EXPECT_EQ(echo.messages[0].lines, (Lines{"Hi", "---", " \xFE JOLTO \xFE Test BBS (1:2/3)"}));
  EXPECT_EQ(echo.messages[1].lines, (Lines{"Hi", " \xFE Jolto \xFE My BBS (1:2/3)"}));
  const BwReadArea& plain = BwArea(p, "2");
  ASSERT_EQ(plain.messages.size(), 2u);
  EXPECT_EQ(plain.messages[0].lines, (Lines{"Hi", " * Origin: My BBS (1:2/3)"}));
  EXPECT_EQ(plain.messages[1].lines, Lines{"Hi"});
}

// Each case becomes one area, numbered from 1, and its whole flag word is compared, so a bit too
// many fails as well as one missing.
TEST_F(BlueWavePacketTest, AreaFlagsTellTheReaderWhatAReplyMayBe) {
  struct Case {
    const char* what;
    uint8_t type;
    uint8_t kinds;
    uint8_t attributes;  // Messages.Ra: bit 3 any From name
    bool selected, writable, hibit, strip_tags, tag_to_origin, net_status;
    uint16_t flags;
  } cases[] = {
      {"local, taken, may post", kLocalArea, kPrivateAndPublic, 0, true, true, true, false, false,
       false, 0x0021},
      {"read-only, no high bit, tags stripped", kLocalArea, kPrivateAndPublic, 0, true, false,
       false, true, false, false, 0x0301},
      {"echomail, public only, tag to origin", kEchomailArea, kPublicOnly, 0, false, true, true,
       true, true, false, 0x0068},
      {"netmail, private only, any name", kNetmailArea, kPrivateOnly, 0x08, true, true, true, true,
       false, false, 0x01BD},
      {"net status: any name, tags kept", kEchomailArea, kPrivateAndPublic, 0, true, true, true,
       true, false, true, 0x002D},
  };
  // The user's half of net status; the loop below puts only the areas with net_status set into
  // network 1.
  run.user.NetStatusNetworks.Set(1, true);
  run.user.SetRecvEmptyPackets(true);  // a packet of no message, with its area list
  int n = 1;
  for (const Case& c : cases) {
    AddArea(n, c.what, c.type);
    RaMessageArea& a = run.areas.Area(n);
    a.MessageKinds = c.kinds;
    a.AreaAttributes = c.attributes;
    run.state.AreaSelected[n] = c.selected;
    run.state.AreaWritable[n] = c.writable;
    AreaConfig& door = run.config.Area(n);
    door.SetAllowHiBit(c.hibit);
    door.StripTagLines = c.strip_tags;
    door.SetTagToOrigin(c.tag_to_origin);
    door.Networks.Set(1, c.net_status);
    ++n;
  }
  Build();
  const BwReadPacket p = Read();
  ASSERT_EQ(p.areas.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(p.areas[i].flags, cases[i].flags) << cases[i].what;
  }
  // What a netmail reply may ask for: direct always, crash and immediate by security.
  EXPECT_EQ(p.netmail_flags, 0x1402);
  EXPECT_EQ(p.ctrl_flags, 0x0002) << "no file requests";

  // Below both the crash and the immediate minimum, so of 0x1402 only the direct bit 0x1000 is
  // left.
  run.exit_info.ExitUser.SecurityLevel = 10;
  run.base->CloseMessageBase();
  Build();
  EXPECT_EQ(Read().netmail_flags, 0x1000);
}

// Builds twice, first with an empty base and then with one message, to see both ways through
// Finish.
TEST_F(BlueWavePacketTest, ScreensAreNamedForTheReaderAndOnlyAWantedPacketGetsThem) {
  AddArea(1, "General");
  WriteText(run.bbs.Config.DisplayFileDir + "WELCOME.ASC", "Hello\r\n");
  WriteText(run.bbs.Config.DisplayFileDir + "GOODBYE.ASC", "Bye\r\n");
  run.user.WantScreens = true;
  Build();
  // No messages: no packet goes out, and it gets neither its indexes nor the extras.
  EXPECT_TRUE(InWork("FERN.INF") && InWork("FERN.DAT"));
  EXPECT_FALSE(InWork("FERN.MIX") || InWork("FERN.FTI") || InWork("WELCOME.ASC"));
  run.base->CloseMessageBase();

  base.Add({.area = 1});
  Build();
  // The names are there only because Finish brings in the extras before it writes the area list,
  // which looks for the screens in the work directory. No news screen is found, and the goodbye
  // screen moves up to the second place, leaving no gap.
  EXPECT_EQ(Read().reader_files, (Lines{"WELCOME.ASC", "GOODBYE.ASC"}));
  EXPECT_TRUE(InWork("GOODBYE.ASC"));
}

// Each case makes one operation on one file fail and expects the fatal text to begin with the DOS
// error number, 5 for access denied. The .DAT is named FERN.Dat in the texts, unlike the file
// itself; the other files are named as they are created.
TEST_F(BlueWavePacketTest, FileErrorsAreFatalWithTheirTexts) {
  const struct {
    FileOp op;
    const char* file;
    const char* message;
  } cases[] = {
      {FileOp::kCreate, "FERN.DAT", "5: Error rewriting FERN.Dat"},
      {FileOp::kWrite, "FERN.DAT", "5: Error writing FERN.Dat"},
      {FileOp::kClose, "FERN.DAT", "5: Error closing FERN.Dat"},
      {FileOp::kCreate, "FERN.FTI", "5: Error rewriting FERN.FTI"},
      {FileOp::kWrite, "FERN.FTI", "5: Error writing FERN.FTI"},
      {FileOp::kClose, "FERN.FTI", "5: Error closing FERN.FTI"},
      {FileOp::kWrite, "FERN.MIX", "5: Error writing FERN.MIX"},
      {FileOp::kCreate, "FERN.INF", "5: Error rewriting FERN.INF"},
  };
  AddArea(1, "One");
  // One message is needed for the write cases: WritePending writes nothing when no bytes wait, and
  // the .FTI and .MIX are made only for a wanted packet.
  base.Add({.area = 1, .text = "Hi\r"});
  OpenBase();
  for (const auto& c : cases) {
    // Without this the fault of an earlier case would stop the build before it reached the file
    // under test.
    env.ClearFaults();
    env.Fail(c.op, c.file, kDosAccessDenied, -1);
    const std::string text = FatalText([&] { BuildPacket(run.Input()); });
    // rfind from position 0 finds the message only at the very start, so the text may go on after
    // it.
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.message << " / " << text;
  }
}

// The last digit is the delivered count modulo 10: 12 packets on day 6 give SA2. Day 0 is Sunday.
TEST(BlueWavePacketNameTest, TheRunsDayAndThePacketsBefore) {
  ConfigRecord config;
  config.BbsId = "FERN";
  UserRecord user;
  struct Case {
    int weekday, delivered;
    const char* name;
  } cases[] = {{0, 0, "FERN.SU0"}, {1, 1, "FERN.MO1"}, {3, 9, "FERN.WE9"}, {6, 12, "FERN.SA2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlueWavePacketName({config, user, c.weekday, c.delivered}), c.name);
  }
}

}  // namespace
}  // namespace jolto::testing
