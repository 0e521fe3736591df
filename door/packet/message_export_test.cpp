// The export, read back from MESSAGES.DAT: which messages a caller gets, the limits, private
// and own mail, the personal scan, and flagging mail as received.
#include "door/packet/message_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using ExportTest = PacketTest;
using Lines = std::vector<std::string>;

// Messages are numbered from 1 in the order they are added, and Numbers reads those numbers back
// from the packet. Each message left out fails a different check, so a missing check would show up
// as one extra number.
TEST_F(ExportTest, TakesMessagesAbovePointersInSelectedAreasOnly) {
  AddArea(1, "General");
  AddArea(2, "Not Chosen");
  run.state.AreaSelected[2] = false;
  AddArea(3, "Third");
  base.Add({.area = 1});                       // 1: at the pointer
  base.Add({.area = 1});                       // 2
  base.Add({.area = 2});                       // 3: area not selected
  base.Add({.area = 3, .index_number = -1});   // 4: deleted in the index
  base.Add({.area = 3, .attr = kMsgDeleted});  // 5: deleted in the header
  base.Add({.area = 0});                       // 6: no such area
  base.Add({.area = 3, .header_area = 0});     // 7: the header names no area
  base.Add({.area = 3, .header_area = 250});   // 8: nor does this one
  base.Add({.area = 3});                       // 9
  // Message 1 stands exactly at the pointer and must stay out: a message is new only when its
  // number is greater than the pointer.
  run.state.LastReadBase[1] = 1;
  run.state.LastReadNext[1] = 1;
  Build();

  ReadPacket p = Packet();
  EXPECT_EQ(p.header, "Produced by Jolto - Brandel - Fernwick Software");
  EXPECT_EQ(Numbers(p), (Lines{"2", "9"}));
  EXPECT_EQ(result.exported_count, 2);
  // A pointer ends on the number of the last message taken from its area, here 2 and 9. An area
  // that gives nothing keeps its old value.
  EXPECT_EQ(run.state.LastReadNext[1], 2);
  EXPECT_EQ(run.state.LastReadNext[3], 9);
  EXPECT_EQ(run.state.LastReadNext[2], 0);
  EXPECT_EQ(run.state.LastReadBase[1], 1) << "only the working copy moves";
  EXPECT_NE(console.shown.find("2 Messages exported"), std::string::npos);
}

// Messages 1 to 10 lie in area 5 and 11 to 12 in area 6. With a limit of 3 the pointer of area 5
// stops at 3, so 4 to 10 are still above it for a later packet, while the scan goes on and takes
// both messages of area 6.
TEST_F(ExportTest, PerConferenceLimitSkipsOnlyThatArea) {
  AddArea(5, "Five");
  AddArea(6, "Six");
  for (int i = 0; i < 10; ++i) base.Add({.area = 5});
  base.Add({.area = 6});
  base.Add({.area = 6});
  run.user.MaxMsgsPerConf = 50;
  run.config.MaxMsgsPerConf = 3;
  Build();

  EXPECT_EQ(Numbers(Packet()), (Lines{"1", "2", "3", "11", "12"}));
  EXPECT_EQ(run.state.LastReadNext[5], 3);
  EXPECT_EQ(result.area_export_count[5], 3);
  EXPECT_EQ(run.user.MaxMsgsPerConf, 3) << "the caller's limit is lowered to the sysop's";
}

// Unlike the limit for one area, this one ends the whole scan. The fourth message is the first of
// area 2, whose pointer therefore stays at 4 and leaves 5 and 6 as new.
TEST_F(ExportTest, PacketLimitStopsTheScan) {
  AddArea(1, "One");
  AddArea(2, "Two");
  for (int i = 0; i < 3; ++i) base.Add({.area = 1});
  for (int i = 0; i < 3; ++i) base.Add({.area = 2});
  run.user.MaxMsgs = 4;
  Build();
  EXPECT_EQ(Numbers(Packet()), (Lines{"1", "2", "3", "4"}));
  EXPECT_EQ(run.state.LastReadNext[2], 4);
}

// Message 1 is private between two other people and is the one in question. Message 2 is addressed
// to the caller in lower case and must arrive in each case, which also shows that names are
// compared without regard to case.
TEST_F(ExportTest, PrivateMailOfOthersNeedsSysopRightsOrNetStatus) {
  const struct {
    const char* name;
    uint16_t sysop_security;
    bool net_status;
    bool taken;
  } cases[] = {
      {"no rights", 200, false, false},
      {"sysop of the area", 100, false, true},
      {"net-status area", 200, true, true},
  };
  for (const auto& c : cases) {
    // Each case gets its own work directory and an empty base, so numbering begins at 1 again and
    // no file of the previous case can be read by mistake.
    TempDir other;
    run.state.WorkDir = other.path();
    base = TestBase();
    AddArea(1, "Mail");
    run.areas.Area(1).SysopSecurity = c.sysop_security;
    // An area counts as net-status for the caller when a network number is set both in the area's
    // Networks and in the caller's NetStatusNetworks. The caller's bit is set in all three cases,
    // so the area's bit alone decides.
    run.config.Area(1).Networks.Set(1, c.net_status);
    run.user.NetStatusNetworks.Set(1, true);
    base.Add({.area = 1, .from = "Ann", .to = "Bob", .attr = kMsgPrivate});
    base.Add({.area = 1, .from = "Ann", .to = "john smith", .attr = kMsgPrivate});
    Build();
    EXPECT_EQ(Numbers(Packet()), (c.taken ? Lines{"1", "2"} : Lines{"2"})) << c.name;
    run.base->CloseMessageBase();
  }
}

TEST_F(ExportTest, OwnMessagesAndRepliesOfThisRunNeedRecvOwnMsgs) {
  AddArea(1, "Local");
  AddArea(2, "Echo");
  run.config.Area(2).Networks.Set(3, true);
  run.user.NetStatusNetworks.Set(3, true);
  base.Add({.area = 1, .from = "JOHN SMITH"});  // 1: the caller's own
  base.Add({.area = 1});                        // 2
  base.Add({.area = 2, .from = "John Smith"});  // 3: own, but in a net-status area
  base.Add({.area = 1});                        // 4: posted during this run
  // Message 4 lies above this mark and so counts as posted during this run. It is held back
  // although its sender is not the caller; message 2 lies below the mark and passes.
  SetStartHigh(3);
  Build();
  EXPECT_EQ(Numbers(Packet()), (Lines{"2", "3"}));
  run.base->CloseMessageBase();

  // With own messages wanted, both reasons for holding back fall away, so 1 and 4 join the 2 and 3
  // of the first packet.
  run.user.RecvOwnMsgs = true;
  Build();
  EXPECT_EQ(Numbers(Packet()), (Lines{"1", "2", "3", "4"}));
}

// Message 1 comes from the main scan over selected areas, message 2 from the second pass over the
// other areas. Messages 3 and 5 show that mail counts as received if either the header's attribute
// or the name in the index says so.
TEST_F(ExportTest, PersonalScanFindsMailInOtherAreasRegardlessOfPointers) {
  AddArea(1, "Selected");
  run.areas.Area(7).AreaName = "Not available";  // the caller may not even read it
  run.user.SetScanAllAreas(true);
  base.Add({.area = 1, .to = "John Smith"});                            // 1: main scan
  base.Add({.area = 7, .to = "JOHN SMITH"});                            // 2: personal scan
  base.Add({.area = 7, .to = "John Smith", .attr = kMsgReceived});      // 3: already received
  base.Add({.area = 7, .to = "Somebody"});                              // 4
  base.Add({.area = 7, .to = "John Smith", .to_idx = "* Received *"});  // 5
  base.Add({.area = 0, .to = "John Smith"});                            // 6: no such area
  // A pointer far above the last message would hide message 2 from a scan that respected pointers.
  run.state.LastReadBase[7] = 60000;
  Build();

  ReadPacket p = Packet();
  EXPECT_EQ(Numbers(p), (Lines{"1", "2"}));
  EXPECT_EQ(p.messages[1].area, 7);
  EXPECT_NE(console.shown.find("Searching for messages to you"), std::string::npos);
  EXPECT_NE(console.shown.find("Message #2 Found"), std::string::npos);
  EXPECT_EQ(run.state.LastReadNext[7], 0) << "the personal scan moves no pointer";
  // The list holds record positions counted from 0, not message numbers, so messages 1 and 2
  // appear as 0 and 1. Mail found by either scan is listed.
  EXPECT_EQ(result.flag_list, (std::vector<uint32_t>{0, 1}));
}

TEST_F(ExportTest, FlagMailReceivedMarksHeaderAndToIndex) {
  AddArea(1, "Mail");
  base.Add({.area = 1, .to = "John Smith"});
  base.Add({.area = 1, .to = "John Smith"});
  base.Add({.area = 1, .to = "John Smith", .attr = kMsgReceived});
  Build();
  // The third message is exported too but was received before, so there is nothing to flag and it
  // stays off the list.
  ASSERT_EQ(result.flag_list, (std::vector<uint32_t>{0, 1}));

  // Another line gave record 1 to someone else meanwhile: it is left alone.
  std::vector<uint8_t> hdr = ReadBytes(run.bbs.MessageBaseDir + "MsgHdr.Bbs");
  std::vector<uint8_t> to = ReadBytes(run.bbs.MessageBaseDir + "MsgToIdx.Bbs");
  // A header record takes 187 bytes and an index record 36, so these offsets reach record 1. Names
  // are stored as a length byte followed by the characters, so both must be changed. Changing the
  // header and the index alike makes each of the two ownership checks fail on its own.
  hdr[187 + 42] = 3;
  std::memcpy(&hdr[187 + 43], "Bob", 3);
  to[36] = 3;
  std::memcpy(&to[37], "Bob", 3);
  WriteBytes(run.bbs.MessageBaseDir + "MsgHdr.Bbs", hdr);
  WriteBytes(run.bbs.MessageBaseDir + "MsgToIdx.Bbs", to);
  env.SetRealSleep(false);
  FlagMailReceived(run.progress, *run.base, run.state.CallerNameUpper, result.flag_list);

  hdr = ReadBytes(run.bbs.MessageBaseDir + "MsgHdr.Bbs");
  to = ReadBytes(run.bbs.MessageBaseDir + "MsgToIdx.Bbs");
  // Byte 24 of a header record is its attribute. Record 0 has gained the received bit here, while
  // the same byte of record 1 must still be 0 below.
  EXPECT_EQ(hdr[24], kMsgReceived);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&to[1]), to[0]), "* Received *");
  EXPECT_EQ(hdr[187 + 24], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&to[37]), to[36]), "Bob");
  for (const char* text :
       {"Flagging your messages as received", "Message #1 Flagged",
        "MsgHdr to be flagged does not match!", "MsgToIdx to be flagged does not match!"}) {
    EXPECT_NE(console.shown.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(env.slept_ms(), 1000u);
}

TEST_F(ExportTest, QwkMessageHeaderAndText) {
  AddArea(4, "Local");
  base.Add({.area = 4,
            .from = "Ann Other",
            .to = "John Smith",
            .subject = "Greetings",
            .attr = kMsgPrivate | kMsgReceived,
            .text = "First\rSecond\rThird\r",
            .reply_to = 77});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 1u);
  const ReadMessage& m = p.messages[0];
  // Block 1 is the packet header, so the first message begins at block 2. Its size of 2 blocks is
  // one for the header and one for the 19 bytes of text, counting one line end for each of the
  // three lines.
  EXPECT_EQ(m.header_block, 2u);
  EXPECT_EQ(m.status, '+');
  EXPECT_EQ(m.date, "03-07-92");
  EXPECT_EQ(m.time, "21:05");
  EXPECT_EQ(m.to, "JOHN SMITH");
  EXPECT_EQ(m.from, "ANN OTHER");
  EXPECT_EQ(m.subject, "Greetings");
  EXPECT_EQ(m.reply_to, "77");
  EXPECT_EQ(m.blocks, 2);
  EXPECT_EQ(m.area, 4);
  EXPECT_EQ(m.net_flag, ' ');
  EXPECT_EQ(m.lines, (Lines{"First", "Second", "Third"}));
  EXPECT_TRUE(p.trailing.empty());
}

TEST_F(ExportTest, LongLinesWrapAndControlLinesVanish) {
  AddArea(1, "Echo");
  // The blank at position 70 is the place where this line should break; the run of 100 x before it
  // has no blank and must be cut inside the word.
  std::string word70 = std::string(69, 'w') + " ";
  base.Add({.area = 1,
            .text = "\x01PATH: 1/2 " + std::string(150, '9') + "\r" + std::string(100, 'x') + "\r" +
                    word70 + std::string(30, 'y') + "\r\rend"});
  Build();
  // The control line vanishes whole, its tail included. The splitter holds at most 89 characters
  // before it wraps: from 100 x it cuts 58, and the 31 left over grow to 42 by the carriage
  // return. The next line breaks after its blank, 70 and 30. An empty stored line becomes one
  // blank, and "end", which has no carriage return, comes out when the splitter finishes.
  EXPECT_EQ(Packet().messages[0].lines, (Lines{std::string(58, 'x'), std::string(42, 'x'), word70,
                                               std::string(30, 'y'), " ", "end"}));
}

TEST_F(ExportTest, NetmailShowsSenderAddressAndSubjectLine) {
  AddArea(2, "Netmail", kNetmailArea);
  std::string subject(80, 's');
  base.Add({.area = 2,
            .subject = subject,
            .text = "Body\r",
            .orig_zone = 2,
            .orig_net = 250,
            .orig_node = 10});
  Build();
  ReadPacket p = Packet();
  const ReadMessage& m = p.messages[0];
  // The header's subject field carries the sender's address as @zone:net/node, so the real subject
  // moves to the top of the text, where 65 of its 80 characters are kept.
  EXPECT_EQ(m.subject, "@2:250/10");
  EXPECT_EQ(m.lines, (Lines{"Subj: " + subject.substr(0, 65), "Body"}));
}

TEST_F(ExportTest, AnExtendedPacketGivesTheFieldsTheHeaderCutsInFull) {
  // The extended form needs the sysop's permission and the caller's choice together, hence both
  // settings.
  run.config.ConfigFlags = ConfigRecord::kQwkePackets;
  run.user.SetQwkePackets(true);
  AddArea(1, "Local");
  AddArea(2, "Netmail", kNetmailArea);
  const std::string to30 = "Bartholomew Fitzgerald-Jones Jr";
  const std::string from35 = "Maximilian Alexander Worthington II";
  const std::string subject25(25, 's');
  // The differing last character proves that the end of the subject arrives, not merely the right
  // number of letters.
  const std::string subject60 = std::string(59, 'S') + "!";
  base.Add({.area = 1, .from = "Ann", .to = to30, .subject = subject25});
  base.Add({.area = 1, .from = from35, .to = "All", .subject = subject60});
  base.Add({.area = 1, .from = "Ann", .to = "All", .subject = "Short"});
  // In a netmail area the header's subject is the sender's address; the subject keeps its line.
  base.Add({.area = 2,
            .from = from35,
            .subject = subject60,
            .text = "Body\r",
            .orig_zone = 2,
            .orig_net = 250,
            .orig_node = 10});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 4u);
  // Fields longer than the header's 25 characters are repeated ahead of the text and closed by an
  // empty line. The subject of exactly 25 fits, so it gets no line; the third message has nothing
  // cut and gets neither extra lines nor the empty one.
  EXPECT_EQ(p.messages[0].lines, (Lines{"To: " + to30, "", "Hello"}));
  EXPECT_EQ(p.messages[0].to, "BARTHOLOMEW FITZGERALD-JO") << "the header as in a plain packet";
  EXPECT_EQ(p.messages[0].subject, subject25);
  EXPECT_EQ(p.messages[1].lines, (Lines{"From: " + from35, "Subject: " + subject60, "", "Hello"}));
  EXPECT_EQ(p.messages[1].from, "MAXIMILIAN ALEXANDER WORT");
  EXPECT_EQ(p.messages[1].subject, subject60.substr(0, 25));
  EXPECT_EQ(p.messages[2].lines, (Lines{"Hello"}));
  EXPECT_EQ(p.messages[3].lines, (Lines{"From: " + from35, "", "Subj: " + subject60, "Body"}));
  EXPECT_EQ(p.messages[3].subject, "@2:250/10");
}

// The packet's extensions (QWKE, HEADERS.DAT) need the sysop's bit and the caller's: either
// alone, or the sysop's reply links, build the plain packet byte for byte.
TEST_F(ExportTest, EitherBitAloneBuildsThePlainPacket) {
  AddArea(1, "Local");
  AddArea(2, "Netmail", kNetmailArea);
  // Overlong names and subject and a stored control line give the extensions something to write,
  // so one switched on by a single bit would change the files.
  base.Add({.area = 1,
            .from = std::string(35, 'f'),
            .to = std::string(30, 't'),
            .subject = std::string(72, 's'),
            .text = "\x01MSGID: 2:250/10 12345678\rHi\r",
            .reply_to = 1});
  base.Add({.area = 2, .from = std::string(35, 'n'), .subject = std::string(60, 'u')});
  // Reads the work directory into a map from file name to content, then empties it for the next
  // build. Comparing two maps also catches a file that is extra or absent, not just changed bytes.
  const auto files = [&] {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& e : std::filesystem::directory_iterator(run.state.WorkDir)) {
      out[e.path().filename().string()] = ReadBytes(e.path().string());
    }
    std::filesystem::remove_all(run.state.WorkDir);
    std::filesystem::create_directory(run.state.WorkDir);
    return out;
  };
  Build();
  const auto plain = files();
  ASSERT_TRUE(plain.contains("MESSAGES.DAT"));
  const struct {
    const char* what;
    uint8_t sysop;
    uint8_t caller;
  } cases[] = {
      {"QWKE allowed, not chosen", ConfigRecord::kQwkePackets, 0},
      {"QWKE chosen, not allowed", 0, UserRecord::kQwkePackets},
      {"HEADERS.DAT allowed, not chosen", ConfigRecord::kHeadersDat, 0},
      {"HEADERS.DAT chosen, not allowed", 0, UserRecord::kHeadersDat},
      {"each allowed, the other chosen", ConfigRecord::kQwkePackets | ConfigRecord::kHeadersDat, 0},
      {"replies linked", ConfigRecord::kLinkReplies, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run.config.ConfigFlags = c.sysop;
    run.user.UserFlags = c.caller;
    // The build moves the working pointers past what it exports, so they go back to zero to let
    // each case choose from the same messages as the plain build.
    run.state.LastReadNext = PerArea<uint16_t>{};
    Build();
    EXPECT_EQ(files(), plain);
  }
}

// Tear and origin lines are added to a message when it was written locally, its area is net-status
// and the area does not add its own origin line. Message 1 meets all three; message 3 fails the
// last and message 4 the second, so their text stays as stored.
TEST_F(ExportTest, NetStatusAreaNamesTheDoorInOriginAndTearLines) {
  AddArea(1, "Echo", kEchomailArea);
  AddArea(2, "Echo adds own", kEchomailArea);
  AddArea(3, "Plain", kEchomailArea);
  run.areas.Area(1).OriginLine = "Test BBS (1:2/3)";
  run.areas.Area(2).AreaAttributes = 0x01;  // AddOriginLine
  for (int a : {1, 2}) run.config.Area(a).Networks.Set(2, true);
  run.user.NetStatusNetworks.Set(2, true);
  std::string origin = " * Origin: My BBS (1:2/3)\r";
  base.Add({.area = 1, .attr = kMsgLocal, .text = "Hi\r"});
  base.Add({.area = 1, .text = "Hi\r" + origin});
  base.Add({.area = 2, .attr = kMsgLocal, .text = "Hi\r"});
  base.Add({.area = 3, .attr = kMsgLocal, .text = "Hi\r" + origin});
  Build();

  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 4u);
  EXPECT_EQ(p.messages[0].lines, (Lines{"Hi", "---", " \xFE JOLTO \xFE Test BBS (1:2/3)"}));
  EXPECT_EQ(p.messages[0].net_flag, '*');
  // This message was not written locally, so nothing is added; its stored origin line just has the
  // label replaced by the door's name, and the rest of the line is kept.
  EXPECT_EQ(p.messages[1].lines, (Lines{"Hi", " \xFE Jolto \xFE My BBS (1:2/3)"}));
  EXPECT_EQ(p.messages[2].lines, (Lines{"Hi"}));
  EXPECT_EQ(p.messages[3].lines, (Lines{"Hi", " * Origin: My BBS (1:2/3)"}));
  EXPECT_EQ(p.messages[3].net_flag, ' ');

  ASSERT_EQ(p.trailing.size(), 2u) << "net-status blocks A and B";
  std::vector<uint8_t> a(128, 0), b(128, 0);
  // The position in block B is the area number: 1 and 2 are net-status for the caller, 3 is not
  // and stays 0.
  b[1] = b[2] = 1;
  EXPECT_EQ(p.trailing[0], a);
  EXPECT_EQ(p.trailing[1], b);
}

TEST_F(ExportTest, EmptyPacketOnlyWhenAsked) {
  AddArea(1, "Quiet");
  run.config.Area(1).Networks.Set(1, true);
  run.user.NetStatusNetworks.Set(1, true);
  Build();
  // One block is the packet header alone: without the caller's wish for empty packets even the
  // net-status blocks are left out, though the area is net-status. The second build adds those two
  // blocks.
  EXPECT_EQ(Packet().total_blocks, 1u);
  EXPECT_TRUE(InWork("CONTROL.DAT"));
  EXPECT_TRUE(InWork("DOOR.ID"));
  run.base->CloseMessageBase();

  run.user.SetRecvEmptyPackets(true);
  Build();
  ReadPacket p = Packet();
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(p.trailing.size(), 2u);
  EXPECT_FALSE(InWork("PERSONAL.NDX"));
  EXPECT_FALSE(InWork("001.NDX"));
}

TEST_F(ExportTest, OversizedMessageIsCutAndTheNextOneIsWhole) {
  AddArea(1, "Big");
  std::string big;
  for (int i = 0; i < 600; ++i) big += std::string(70, 'b') + "\r";
  base.Add({.area = 1, .text = big});
  base.Add({.area = 1, .text = "after\r"});
  Build();
  ReadPacket p = Packet();
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].blocks, 300);
  // The text is 600 lines of 71 bytes, 42,600 in all. Of the 300 blocks one is the header, which
  // leaves 299 * 128 = 38,272 bytes, room for 539 whole lines.
  EXPECT_EQ(p.messages[0].lines.size(), 299u * 128 / 71);
  // The next header follows straight after the cut message, at block 2 + 300, so the block count
  // must match what was really written.
  EXPECT_EQ(p.messages[1].header_block, 302u);
  EXPECT_EQ(p.messages[1].lines, (Lines{"after"}));
}

TEST_F(ExportTest, NeverMoreThan2000MessagesWhateverTheLimits) {
  run.config.MaxMsgs = 3000;
  run.config.MaxMsgsPerConf = 999;
  run.user.MaxMsgs = 3000;
  run.user.MaxMsgsPerConf = 999;
  for (int a = 1; a <= 3; ++a) AddArea(a, "Area");
  base.Add({.area = 1, .text = "x\r"});
  // Areas 1 and 2 get 800 messages each and area 3 the last 500, so neither the area limit of 999
  // nor the packet limit of 3000 is reached. The stop at 2000 falls inside area 3, after 400 of
  // its messages. The messages share the text of record 0.
  for (int i = 1; i < 2100; ++i) base.Add({.area = 1 + i / 800, .text_of = 0});
  Build();
  EXPECT_EQ(result.exported_count, 2000);
  EXPECT_EQ(Packet().messages.size(), 2000u);
  EXPECT_EQ(run.state.LastReadNext[3], 2000);
}

TEST_F(ExportTest, PacketStopsBeforePassing65535Blocks) {
  AddArea(1, "One");
  AddArea(2, "Two");
  std::string big;
  for (int i = 0; i < 600; ++i) big += std::string(70, 'b') + "\r";
  base.Add({.area = 1, .text = big});
  for (int i = 1; i < 230; ++i) base.Add({.area = 1 + i / 200, .text_of = 0});
  Build();

  // 218 messages of 300 blocks fit after the packet header; the 219th would pass 65,535.
  ReadPacket p = Packet();
  EXPECT_EQ(p.messages.size(), 218u);
  // This makes 65,401 blocks; one more message of 300 would give 65,701.
  EXPECT_EQ(p.total_blocks, 1u + 218 * 300);
  EXPECT_EQ(result.exported_count, 218);
  EXPECT_EQ(run.state.LastReadNext[2], 218) << "the next packet starts with message 219";
  std::vector<ReadNdxEntry> two = ReadNdx(ReadBytes(Work("002.NDX")));
  // Area 1 holds the first 200 messages, so 18 of the 218 belong to area 2. The last one's header
  // stands at block 65,102, after 217 full messages.
  ASSERT_EQ(two.size(), 18u);
  EXPECT_EQ(two.back().block, 2 + 217 * 300);
}

TEST_F(ExportTest, UnsupportedMailTypeBuildsNothing) {
  AddArea(1, "One");
  base.Add({.area = 1});
  run.user.MailType = 7;
  Build();
  EXPECT_NE(console.shown.find("Unsupported Mail Type"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(run.state.WorkDir));
}

TEST_F(ExportTest, FileErrorsAreFatalWithTheirTexts) {
  const struct {
    FileOp op;
    const char* file;
    const char* message;
  } cases[] = {
      {FileOp::kCreate, "MESSAGES.DAT", "5: Error rewriting Messages.Dat"},
      {FileOp::kWrite, "MESSAGES.DAT", "5: Error writing Rep buffer"},
      {FileOp::kCreate, "001.NDX", "5: Error rewriting " /* + path */},
      {FileOp::kOpen, "MSGTOIDX.BBS", "Error resetting MsgToIdx.Bbs"},
      {FileOp::kRead, "MSGTOIDX.BBS", "5: Error reading MsgToIdx.Bbs"},
      {FileOp::kClose, "MESSAGES.DAT", "5: Error closing Messages.Dat"},
  };
  AddArea(1, "One");
  base.Add({.area = 1, .to = "John Smith"});
  // The caller's mail and the personal scan are needed so that the build reads MsgToIdx.Bbs at
  // all; otherwise the faults set on that file would not be met.
  run.user.SetScanAllAreas(true);
  // The base is opened before any fault is set, so the errors arise inside BuildPacket and not
  // while opening.
  OpenBase();
  for (const auto& c : cases) {
    env.ClearFaults();
    env.Fail(c.op, c.file, kDosAccessDenied, -1);
    std::string text = FatalText([&] { BuildPacket(run.Input()); });
    // A search from position 0 that must return 0 is a test for the beginning of the text, which
    // lets a path follow the expected words.
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.message << " / " << text;
  }
}

TEST_F(ExportTest, ProgressLineAfterEveryFifthMessage) {
  AddArea(1, "One");
  for (int i = 0; i < 11; ++i) base.Add({.area = 1});
  Build();
  EXPECT_NE(console.shown.find("\r\xB1\xB1\xB1 5"), std::string::npos);
  EXPECT_NE(console.shown.find("\r\xB2\xB2\xB2 10"), std::string::npos);
  // The leading blank matters: the closing line does contain 11, but a progress line puts a blank
  // before its number, so this finds a progress line drawn for the eleventh message.
  EXPECT_EQ(console.shown.find(" 11"), std::string::npos);
  EXPECT_NE(console.shown.find("11 Messages exported"), std::string::npos);
}

}  // namespace
}  // namespace jolto::testing
