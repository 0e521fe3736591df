// The Blue Wave reply packet imported into a scratch base: replies posted as QWK replies are,
// names and subjects whole, netmail by its fields, the older records, offline configuration,
// and every kind of damaged or hostile record told while the rest is imported.
#include "door/reply/bluewave/bluewave_reply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "common/testing/record_bytes.h"
#include "common/testing/temp_dir.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Members = std::map<std::string, std::string>;

using Bytes = std::vector<uint8_t>;
using testing::PutChars;
using testing::PutLong;
using testing::PutWord;

// Goes by the vector's length, so the zero bytes that fill most of a record are kept; building
// from a C string would stop at the first of them.
std::string Str(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The moment the clock showed the local date and time given, as a reader stamps a reply.
uint32_t LocalMoment(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  // The tm fields count years from 1900 and months from 0, so January 2024 goes in as 124 and 0.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value leaves it to mktime to find out whether daylight saving time held at that
  // moment; a fixed 0 would shift summer times by an hour.
  tm.tm_isdst = -1;
  return static_cast<uint32_t>(std::mktime(&tm));
}

// One record of a .UPL, laid out at the format's offsets.
struct UplReply {
  // The defaults make a reply that is imported without a complaint, given a member 00000.MSG, so a
  // test sets only the fields it is about. The tag GENERAL names area 1.
  std::string from = "JOHN SMITH";
  std::string to = "Joe Sysop";
  std::string subject = "Re: Welcome";
  std::string tag = "GENERAL";
  std::string file = "00000.MSG";
  uint16_t attr = 0x0020;  // a reply
  uint16_t net_attr = 0;
  uint16_t dest[4] = {0, 0, 0, 0};
  uint32_t written = LocalMoment(2024, 1, 2, 12, 30);
  // Counts only while attr has the bit 0x0020. Without that bit the header reports 0, whatever
  // number stands here.
  uint32_t reply_to = 101;

  std::string Record() const {
    // Starting from zeros ends each shorter text with a zero byte and leaves the name of an
    // attached file, at 200, empty until a test patches it in.
    Bytes r(320, 0);
    PutChars(r, 0, from);
    PutChars(r, 36, to);
    PutChars(r, 72, subject);
    // Zone, net, node and point, one word each, at 144, 146, 148 and 150.
    for (size_t i = 0; i < 4; ++i) PutWord(r, 144 + 2 * i, dest[i]);
    PutWord(r, 152, attr);
    PutWord(r, 154, net_attr);
    PutLong(r, 156, written);
    PutLong(r, 160, reply_to);
    PutChars(r, 164, file);
    PutChars(r, 177, tag);
    return Str(r);
  }
};

// The two lengths are only what the header claims: the block built here is 256 bytes whatever they
// say. A test that claims a longer header or longer records must add the filler bytes itself.
std::string UplHeader(uint16_t header_len = 256, uint16_t record_len = 320) {
  Bytes h(256, 0);
  PutChars(h, 32, "MultiMail/Linux");
  PutWord(h, 112, header_len);
  PutWord(h, 114, record_len);
  PutChars(h, 116, "JOHN SMITH");
  return Str(h);
}

// Record n starts at byte 256 + 320 * n, which tests rely on when they patch a field of the
// finished file.
std::string Upl(const std::vector<UplReply>& replies) {
  std::string bytes = UplHeader();
  for (const UplReply& r : replies) bytes += r.Record();
  return bytes;
}

// Each test builds a packet as a map from member name to bytes, runs it through the scratch door,
// and then looks at the messages posted, the lines the caller saw and the names asked of the
// unpacker. Area 1 is there without being added; area 2 takes netmail and area 3 is a second local
// area.
class BlueWaveReplyTest : public ::testing::Test {
 protected:
  BlueWaveReplyTest() {
    scratch_.AddArea(2, "Netmail", kNetmailArea);
    scratch_.AddArea(3, "Third Area", kLocalArea);
    // Netmail is charged to the caller, so he starts with credit to pay for it.
    run_.exit_info.ExitUser.NetmailCredit = 1000;
  }

  // The console keeps its lines from one packet to the next, so a test that imports several clears
  // them in between.
  std::vector<std::string> Lines() { return scratch_.console().Lines(); }

  // The order of these three members matters: scratch_ is built from the path of dir_, and run_
  // refers into scratch_. They are destroyed in reverse, so the directory outlasts what uses it.
  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
  ReplyRun& run_ = scratch_.run();
};

// Imports one reply in both forms and compares the stored messages field by field, so a difference
// in how either form is read shows up here.
TEST_F(BlueWaveReplyTest, AReplyIsPostedAsTheSameReplyFromAQwkPacket) {
  const std::vector<std::string> text = {"Thanks, glad to be here.", "\x01MSGID: forged",
                                         " * Origin: my own"};
  RepReply qwk;
  qwk.to = "Joe Sysop";
  qwk.from = "JOHN SMITH";
  qwk.subject = "Re: Welcome";
  qwk.date = "01-02-24";
  qwk.time = "12:30";
  // The plus sign includes the private mark, as the bit 0x0002 does in the Blue Wave record below.
  // Both must be set, or the two MsgAttr values would differ.
  qwk.status = '+';
  qwk.text = RepText(text);
  RepWriter w;
  w.Add(qwk);
  ASSERT_EQ(scratch_.Process(w.bytes()), 1);
  const ScratchRun::Posted from_qwk = scratch_.Messages().at(0);
  scratch_.ResetBase();
  scratch_.OpenBase();
  // The keys of known messages are kept in a file apart from the message base, so resetting the
  // base does not clear them. Left in place, the key of the first import would make the second one
  // a duplicate.
  IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "the QWK reply's key");

  UplReply bw;
  bw.attr |= 0x0002;
  const Members packet = {{"BBSID.UPL", Upl({bw})},
                          {"00000.MSG", text[0] + "\r\n" + text[1] + "\r\n" + text[2] + "\r\n"}};
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 1);
  const ScratchRun::Posted from_bw = scratch_.Messages().at(0);
  EXPECT_EQ(from_bw.hdr.ToName, from_qwk.hdr.ToName);
  EXPECT_EQ(from_bw.hdr.FromName, from_qwk.hdr.FromName);
  EXPECT_EQ(from_bw.hdr.Subject, from_qwk.hdr.Subject);
  EXPECT_EQ(from_bw.hdr.PostDate, "01-02-24");
  EXPECT_EQ(from_bw.hdr.PostDate, from_qwk.hdr.PostDate);
  EXPECT_EQ(from_bw.hdr.PostTime, from_qwk.hdr.PostTime);
  EXPECT_EQ(from_bw.hdr.MsgAttr, from_qwk.hdr.MsgAttr);
  EXPECT_EQ(from_bw.idx.Area, from_qwk.idx.Area);
  EXPECT_EQ(from_bw.text, from_qwk.text);
  // ReadLines hands on all three lines as they stand; the forged control line and the origin line
  // are dropped by the import that follows, so neither packet form has to filter them.
  EXPECT_EQ(from_bw.text, "Thanks, glad to be here.\r") << "the control line and tag line go";
  EXPECT_THAT(scratch_.extracted, ElementsAre("00000.MSG"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("work"))) << "every member removed";
}

// Drives the packet object directly, without the import behind it, to see the header exactly as
// Check fills it.
TEST_F(BlueWaveReplyTest, EachRecordGivesTheReplyHeaderItsFields) {
  UplReply reply;  // answers message 101
  UplReply fresh;  // a number in the field, but no reply
  fresh.attr = 0x0002;
  // With the reply bit missing from attr, this 7 must come out as 0 and not as a link to message
  // 7.
  fresh.reply_to = 7;
  fresh.file = "00001.MSG";
  fresh.tag = "third_area";
  const std::string dir = dir_.File("work/");
  testing::WriteText(dir + "BBSID.UPL", Upl({reply, fresh}));
  testing::WriteText(dir + "00000.MSG", "a\r\n");
  testing::WriteText(dir + "00001.MSG", "b\r\n");
  const ReplyInput in = run_.Input();
  // Stands in for the unpacker. It must return one path for each name, in the same order, because
  // LoadBatch pairs paths with entries by position.
  const MemberExtractor extract = [&](const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir + name);
    return paths;
  };
  // The paths follow the order of BlueWaveReplyMembers, with an empty string for each member the
  // packet lacks.
  std::unique_ptr<ReplyPacket> packet =
      OpenBlueWaveReply(in, {dir + "BBSID.UPL", "", "", "", ""}, extract);
  ASSERT_TRUE(packet->Next());
  // Header returns a reference into the current batch, which a later Next may empty, so the test
  // keeps a copy.
  RepHeader h = packet->Header();
  EXPECT_EQ(h.RepReplyTo, 101u);
  EXPECT_EQ(h.RepArea, 1);
  EXPECT_EQ(h.RepDate, "01-02-24");
  EXPECT_EQ(h.RepTime, "12:30");
  EXPECT_EQ(h.RepToName, "Joe Sysop");
  EXPECT_FALSE(h.RepPrivate);
  EXPECT_FALSE(h.RepNetmailTo);
  EXPECT_FALSE(packet->Damaged());
  ASSERT_TRUE(packet->Next());
  h = packet->Header();
  EXPECT_EQ(h.RepReplyTo, 0u);
  EXPECT_EQ(h.RepArea, 3) << "the tag in any case";
  EXPECT_TRUE(h.RepPrivate);
  // Finding no further record also removes the texts of the batch just finished.
  EXPECT_FALSE(packet->Next());
  // Removes the record file itself; with the texts already gone, the directory ends up empty.
  packet->Close();
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(BlueWaveReplyTest, NamesAndSubjectsStayWhole) {
  // Lets the name in the record stand, so that its full length can be checked.
  run_.config.ForceUserName = false;
  // An extended QWK reader's lines giving cut fields whole are no part of this form: here they
  // are text.
  run_.config.ConfigFlags |= ConfigRecord::kQwkePackets;
  // With both switches on, a first line such as "Subject: Other" is just what an extended QWK
  // reply would lose from its text. Here it has to stay.
  run_.user.SetQwkePackets(true);
  UplReply r;
  r.from = "Maximilian Alexander Worthington Jr";
  r.to = "Alexandra Konstantinopoulou-Smythe";
  r.subject =
      std::string("Count Me In For The Party, And I Shall Bring The Lighthouse Along, Too!");
  // The subject field runs from byte 72 to 143, so 71 characters are the most that still leave
  // room for a closing zero.
  ASSERT_EQ(r.subject.size(), 71u);
  EXPECT_EQ(scratch_
                .ProcessBlueWave(
                    {{"BBSID.UPL", Upl({r})}, {"00000.MSG", "Subject: Other\r\n\r\nYes.\r\n"}})
                .posted,
            1);
  const ScratchRun::Posted m = scratch_.Messages().at(0);
  EXPECT_EQ(m.hdr.FromName, r.from);
  EXPECT_EQ(m.hdr.ToName, r.to);
  EXPECT_EQ(m.hdr.Subject, r.subject);
  EXPECT_EQ(m.text, "Subject: Other\r\rYes.\r");
}

// Three netmails that differ only in address and flags: a full address, one that takes zone and
// net from the area, and none at all.
TEST_F(BlueWaveReplyTest, NetmailGoesWhereItsFieldsSayAndIsCharged) {
  // The area's address is 2:250/10.
  UplReply far;
  far.tag = "NETMAIL";
  far.to = "Ann Point";
  far.subject = "Subject: taken as it stands";
  far.attr = 0x0012;  // netmail, private
  // Together these two bits bring about the NetAttr of 9, the crash cost and the FLAGS DIR line
  // checked below.
  far.net_attr = 0x0002 | 0x1000;
  far.dest[0] = 2, far.dest[1] = 251, far.dest[2] = 20, far.dest[3] = 5;
  UplReply near = far;  // no zone or net: the area's own
  // Only the node is given, so 0:0/7 becomes 2:250/7 from the area's own address.
  near.dest[0] = 0, near.dest[1] = 0, near.dest[2] = 7, near.dest[3] = 0;
  near.net_attr = 0;
  near.file = "00001.MSG";
  UplReply nowhere = far;  // no address at all
  nowhere.dest[0] = nowhere.dest[1] = nowhere.dest[2] = nowhere.dest[3] = 0;
  nowhere.file = "00002.MSG";
  // The first line looks like a subject line, but the record already has the subject, so the line
  // must reach the message as text.
  const std::string text = "Subj: not a subject line here\r\nPing.\r\n";
  run_.exit_info.ExitUser.SecurityLevel = 100;
  EXPECT_EQ(scratch_
                .ProcessBlueWave({{"BBSID.UPL", Upl({far, near, nowhere})},
                                  {"00000.MSG", text},
                                  {"00001.MSG", text},
                                  {"00002.MSG", text}})
                .posted,
            3);
  const auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].idx.Area, 2);
  EXPECT_EQ(std::vector<int>({m[0].hdr.DestZone, m[0].hdr.DestNet, m[0].hdr.DestNode}),
            std::vector<int>({2, 251, 20}));
  EXPECT_EQ(m[0].hdr.NetAttr, 9) << "crash honoured";
  EXPECT_EQ(m[0].hdr.Cost, run_.config.CrashCost);
  // The word "Subject:" is not taken off as a prefix; only the first letters are raised.
  EXPECT_EQ(m[0].hdr.Subject, "Subject: Taken As It Stands");
  // The point number 5 has no place among the header fields checked above and travels as a TOPT
  // line. The literal is split after the second \x01 because the F of FLAGS is a hex digit and
  // would be read as part of the escape.
  EXPECT_EQ(m[0].text,
            "\x01TOPT 5\r\x01"
            "FLAGS DIR\rSubj: not a subject line here\rPing.\r");
  EXPECT_EQ(std::vector<int>({m[1].hdr.DestZone, m[1].hdr.DestNet, m[1].hdr.DestNode}),
            std::vector<int>({2, 250, 7}));
  EXPECT_EQ(m[1].hdr.Cost, run_.config.MyNetCost);
  // This reply carries no flags and stays within the area's own net, so it costs MyNetCost and not
  // CrashCost.
  EXPECT_EQ(m[2].idx.Area, 1) << "no address: moved as a subject without one is";
  EXPECT_THAT(Lines(), Contains("Message moved to default conference"));
  // Only the first two are charged: the third went to area 1, which is no netmail area.
  EXPECT_EQ(run_.exit_info.ExitUser.NetmailPending, run_.config.CrashCost + run_.config.MyNetCost);
}

// Sends one packet twice, then the netmail once more to another node, to show what counts as the
// same message.
TEST_F(BlueWaveReplyTest, TheSamePacketAgainIsCaughtAsDuplicates) {
  UplReply net;
  net.tag = "NETMAIL";
  net.attr = 0x0012;
  net.dest[0] = 2, net.dest[1] = 251, net.dest[2] = 20;
  net.file = "00001.MSG";
  UplReply elsewhere = net;  // the same but for its destination: no duplicate
  // Subject, names and text stay equal; node 21 instead of 20 is the whole difference, so the
  // destination must be part of what is compared.
  elsewhere.dest[2] = 21;
  elsewhere.file = "00002.MSG";
  const Members packet = {{"BBSID.UPL", Upl({UplReply{}, net})},
                          {"00000.MSG", "Hello.\r\n"},
                          {"00001.MSG", "Ping.\r\n"}};
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 2);
  // Still 2, because a duplicate is not dropped in silence: a notice from Jolto is posted in its
  // place. These are messages 2 and 3 below, after the two genuine ones.
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 2);
  EXPECT_EQ(scratch_.ProcessBlueWave({{"BBSID.UPL", Upl({elsewhere})}, {"00002.MSG", "Ping.\r\n"}})
                .posted,
            1);
  const auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 5u);
  for (size_t i : {size_t{2}, size_t{3}}) {
    EXPECT_EQ(m[i].hdr.FromName, "Jolto") << i;
    EXPECT_THAT(m[i].text, ::testing::HasSubstr("Message appears to be a duplicate\r")) << i;
  }
  EXPECT_EQ(m[4].idx.Area, 2);
}

// Records with the subjects given, each naming its own text file.
std::vector<UplReply> Named(const std::vector<std::pair<std::string, std::string>>& subject_file) {
  // The order given is kept, and the tests depend on it: lines told and names asked for are
  // expected in record order.
  std::vector<UplReply> replies;
  for (const auto& [subject, file] : subject_file) {
    UplReply r;
    r.subject = subject;
    r.file = file;
    replies.push_back(r);
  }
  return replies;
}

TEST_F(BlueWaveReplyTest, ATextNameThatCouldReachAnyOtherFileIsRefusedAndNeverAskedFor) {
  // Each name fails on a different point. "../UP.MSG" has its first dot at position 0 and so an
  // empty base; "SUB/A.MSG", "*.MSG" and "@NAMES" hold a character that is not allowed; "-D.MSG"
  // starts with a dash; "ABCDEFGHI" is nine characters long. The two bbsid names are well formed
  // but belong to the packet, and are matched in any case. Eight refusals stay below the ten that
  // are told one by one.
  std::vector<UplReply> replies = Named({{"Up", "../UP.MSG"},
                                         {"Path", "SUB/A.MSG"},
                                         {"Wild", "*.MSG"},
                                         {"Option", "-D.MSG"},
                                         {"List", "@NAMES"},
                                         {"Long", "ABCDEFGHI.MSG"},
                                         {"Itself", "bbsid.upl"},
                                         {"Packet", "bbsid.new"},
                                         {"Good", "GOOD.MSG"}});
  EXPECT_EQ(scratch_
                .ProcessBlueWave(
                    {{"BBSID.UPL", Upl(replies)}, {"UP.MSG", "x"}, {"GOOD.MSG", "Good.\r\n"}})
                .posted,
            1);
  EXPECT_THAT(Lines(), ElementsAre("Reply \"Up\": its text file name is refused (../UP.MSG)",
                                   "Reply \"Path\": its text file name is refused (SUB/A.MSG)",
                                   "Reply \"Wild\": its text file name is refused (*.MSG)",
                                   "Reply \"Option\": its text file name is refused (-D.MSG)",
                                   "Reply \"List\": its text file name is refused (@NAMES)",
                                   "Reply \"Long\": its text file name is refused (ABCDEFGHI.MSG)",
                                   "Reply \"Itself\": its text file name is refused (bbsid.upl)",
                                   "Reply \"Packet\": its text file name is refused (bbsid.new)",
                                   "   1 Good"));
  EXPECT_THAT(scratch_.extracted, ElementsAre("GOOD.MSG"));
}

TEST_F(BlueWaveReplyTest, EveryBadRecordIsToldAndTheRestImported) {
  std::vector<UplReply> replies = Named({{"Missing", "00009.MSG"},
                                         {"Beside", "NOTES.TXT"},
                                         {"Huge", "HUGE.MSG"},
                                         {"Asleep", "ASLEEP.MSG"},
                                         {"Lost", "LOST.MSG"},
                                         {"Attached", "GOOD.MSG"}});
  // Marks the record inactive: LoadBatch passes over it without a line, and its text is not asked
  // for even though the packet has it.
  replies[3].attr |= 0x0001;
  // An unknown tag does not refuse the reply. Check sets the area to -1, and the import then posts
  // a notice in its place, so this record still counts as one of the two posted.
  replies[4].tag = "NOWHERE";
  // Says that a file is attached. The reply itself is imported; only the file is left out, with a
  // line about it.
  replies[5].attr |= 0x0008;
  std::string upl = Upl(replies);
  // Writes the attached file's name at byte 200 of record 5, which is byte 2056 of the file.
  // Replacing exactly 11 bytes keeps the length, so the records stay aligned.
  upl.replace(256 + 5 * 320 + 200, 11, "PICTURE.GIF");
  // A file the caller sent beside the packet lies in the work directory, as his packet does.
  scratch_.WriteWork("NOTES.TXT", "Not a member.\r\n");
  // HUGE.MSG has 4,194,049 bytes, one more than the longest text accepted.
  const Members packet = {{"BBSID.UPL", upl},
                          {"HUGE.MSG", std::string(32766 * 128 + 1, 'h')},
                          {"ASLEEP.MSG", "x"},
                          {"LOST.MSG", "Lost.\r\n"},
                          {"GOOD.MSG", "Good.\r\n"}};
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 2);
  // Next tells a record's notes before it returns the reply, so the line about Lost or Attached
  // comes ahead of the lines of its own import.
  EXPECT_THAT(Lines(), ElementsAre("Reply \"Missing\": its text 00009.MSG is not in the packet",
                                   "Reply \"Beside\": its text NOTES.TXT is not in the packet",
                                   "Reply \"Huge\": its text is longer than a reply may be",
                                   "Reply \"Lost\": area tag NOWHERE names no area here",
                                   "Invalid Msg Area Number", "   1 Lost",
                                   "Reply \"Attached\": attached files are not taken (PICTURE.GIF)",
                                   "   1 Attached"));
  // HUGE.MSG is among the names because its size is known only once it has been unpacked.
  EXPECT_THAT(scratch_.extracted,
              ElementsAre("00009.MSG", "NOTES.TXT", "HUGE.MSG", "LOST.MSG", "GOOD.MSG"))
      << "a record not to import is never asked for";
  const auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].hdr.FromName, "Jolto");
  EXPECT_THAT(m[0].text, ::testing::HasSubstr("Invalid message area in original message\r"));
  EXPECT_EQ(m[1].text, "Good.\r");
}

// The 200 records fill four batches of 50. The first batch tells ten refusals and counts the other
// 40, the next two count 100 and the last counts 49, since record 150 is good. That makes 189.
TEST_F(BlueWaveReplyTest, PastTheFirstTenBadRecordsTheRestAreCountedAndPausedForOnce) {
  std::vector<UplReply> replies(200);
  for (UplReply& r : replies) r.file = "../X";
  replies[150].file = "GOOD.MSG";
  replies[150].subject = "Among";
  // Gives the last record two notes, for the attached file and for the refused name. It must still
  // be counted once, since records are counted and not notes.
  replies[199].attr |= 0x0008;
  EXPECT_EQ(
      scratch_.ProcessBlueWave({{"BBSID.UPL", Upl(replies)}, {"GOOD.MSG", "Good.\r\n"}}).posted, 1);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Reply \"Re: Welcome\": its text file name is refused (../X)");
  EXPECT_EQ(lines[9], lines[0]);
  EXPECT_EQ(lines[10], "   1 Among");
  EXPECT_EQ(lines[11], "189 more reply records not taken as written");
  // Two pauses of 500 ms. The batches after the first tell no lines about their records and so do
  // not pause, which keeps a long run of bad records from holding up the caller.
  EXPECT_EQ(scratch_.env().slept_ms(), 1000u) << "once for the first batch, once for the count";
}

TEST_F(BlueWaveReplyTest, ADamagedRecordFileIsToldAndHoldsNoReplies) {
  const std::string one = UplReply{}.Record();
  // Worked sizes: a claimed header of 1000 is more than the 576 bytes there, so no reply is read.
  // Sizes of 0 fall back to the usual 256 and 320. With 300 and 400, 44 filler bytes follow the
  // 256 of the header and 80 follow the record, so (700 - 300) / 400 gives one. In the last case
  // 520 bytes follow the header: one record and 200 bytes left over.
  struct Case {
    const char* what;
    std::string upl;
    int posted;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", 0, {"BBSID.UPL is empty: it holds no replies"}},
      {"cut in its header",
       UplHeader().substr(0, 100),
       0,
       {"BBSID.UPL is cut short in its header: it holds no replies"}},
      {"a header longer than the file",
       UplHeader(1000, 320) + one,
       0,
       {"BBSID.UPL is cut short in its header: it holds no replies"}},
      {"sizes of 0", UplHeader(0, 0) + one, 1, {"   1 Re: Welcome"}},
      {"longer records",
       UplHeader(300, 400) + std::string(44, 'x') + one + std::string(80, 'x'),
       1,
       {"   1 Re: Welcome"}},
      {"a part record",
       UplHeader() + one + one.substr(0, 200),
       1,
       {"BBSID.UPL ends in part of a reply record, which is left out", "   1 Re: Welcome"}},
  };
  for (const Case& c : cases) {
    scratch_.console().shown.clear();
    // The cases that post use the same reply, so without this the second of them would be caught
    // as a duplicate.
    IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "the last case's key");
    EXPECT_EQ(scratch_.ProcessBlueWave({{"BBSID.UPL", c.upl}, {"00000.MSG", "Hi\r\n"}}).posted,
              c.posted)
        << c.what;
    EXPECT_EQ(Lines(), c.lines) << c.what;
  }
}

// Imports the two older record files together, then the same packet with a .UPL added, which must
// silence both.
TEST_F(BlueWaveReplyTest, TheOlderRecordsCountOnlyWithoutAnUpl) {
  Bytes upi(55 + 184, 0);  // the header, then the record
  PutChars(upi, 55, "JOHN SMITH");
  PutChars(upi, 55 + 36, "All");
  PutChars(upi, 55 + 72, "From the older reader");
  PutLong(upi, 55 + 144, LocalMoment(2024, 1, 2, 9, 5));
  PutChars(upi, 55 + 148, "UPI1.TXT");
  PutChars(upi, 55 + 161, "THIRD_AREA");
  // This file has no header: its first record starts at byte 0.
  Bytes net(232, 0);
  PutChars(net, 0, "JOHN SMITH");
  PutChars(net, 36, "Ann Point");
  PutChars(net, 72, "Older netmail");
  PutWord(net, 166, 20);   // node
  PutWord(net, 174, 251);  // net
  PutWord(net, 186, 0x0001);
  PutChars(net, 190, "NET1.TXT");
  PutChars(net, 203, "NETMAIL");
  PutWord(net, 224, 2);
  PutLong(net, 228, LocalMoment(2024, 1, 2, 9, 6));
  Members packet = {{"BBSID.UPI", Str(upi)},
                    {"BBSID.NET", Str(net)},
                    {"UPI1.TXT", "Old.\r\n"},
                    {"NET1.TXT", "Old net.\r\n"}};
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 2);
  auto m = scratch_.Messages();
  // The .UPI records are read before those of the .NET file, which fixes the order of the two
  // messages.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].idx.Area, 3);
  EXPECT_EQ(m[0].hdr.PostTime, "09:05");
  EXPECT_EQ(m[1].idx.Area, 2);
  EXPECT_EQ(m[1].hdr.DestNet, 251);
  EXPECT_EQ(m[1].hdr.DestNode, 20);
  EXPECT_NE(m[1].hdr.MsgAttr & kMsgPrivate, 0);

  // The older files stay in the packet, so a count of 1 shows that OpenRecords stops at the .UPL.
  packet["BBSID.UPL"] = Upl({UplReply{}});
  packet["00000.MSG"] = "New.\r\n";
  EXPECT_EQ(scratch_.ProcessBlueWave(packet).posted, 1);
  EXPECT_EQ(scratch_.Messages().back().text, "New.\r");
}

TEST_F(BlueWaveReplyTest, TextLinesEndAsReadersEndThem) {
  // Mixes the three line ends and puts a soft return before one of them. The 300 x's have to break
  // after 255, leaving 45. The blanks of "Last line  " stay because a line end follows them, while
  // the two after the final line end are dropped. The literal is split after \x01 because the C of
  // CHRS would be read as a hex digit.
  const std::string text = "One\r\nTwo\rThree\nFour\x8D\r\n\r\n" + std::string(300, 'x') +
                           "\r\n\x01"
                           "CHRS: forged\r\nLast line  \r\n  ";
  EXPECT_EQ(
      scratch_.ProcessBlueWave({{"BBSID.UPL", Upl({UplReply{}})}, {"00000.MSG", text}}).posted, 1);
  EXPECT_EQ(scratch_.Messages().at(0).text, "One\rTwo\rThree\rFour\r\r" + std::string(255, 'x') +
                                                "\r" + std::string(45, 'x') + "\rLast line  \r");
  scratch_.ResetBase();
  scratch_.OpenBase();
  UplReply r;
  r.subject = "No line end";
  // No line end follows the text, so the line is handed on only by the check after the read loop.
  EXPECT_EQ(scratch_.ProcessBlueWave({{"BBSID.UPL", Upl({r})}, {"00000.MSG", "Just this"}}).posted,
            1);
  EXPECT_EQ(scratch_.Messages().at(0).text, "Just this\r");
}

TEST_F(BlueWaveReplyTest, OfflineConfigurationAddsAndDropsAreasAsTheCommandsDo) {
  scratch_.AddArea(4, "Fourth", kLocalArea);
  scratch_.AddArea(5, "Out of reach", kLocalArea);
  // Area 5 is active but may not be read, so ApplyAreas has to pass over it although the
  // configuration does not list it.
  run_.state.AreaAvailable[5] = false;
  for (int area : {1, 2, 5}) run_.user.ActiveAreas.Set(area, true);
  const std::string olc =
      "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n\r\n[GENERAL]\r\nScan = ALL\r\n\r\n"
      "[third_area]\r\nScan = PERSALL\r\n\r\n[GONE]\r\nScan = ALL\r\n\r\n";
  // One area entry of 21 bytes after a header of 678, naming area 4 by its tag.
  Bytes pdq_bytes(678 + 21, 0);
  pdq_bytes[676] = 0x04;
  PutChars(pdq_bytes, 678, "FOURTH");
  const std::string pdq = Str(pdq_bytes);
  // The .UPL is a bare header, which counts as zero records and not as an empty file, so it adds
  // no line of its own.
  ReplyResult result = scratch_.ProcessBlueWave(
      {{"BBSID.UPL", UplHeader()}, {"BBSID.OLC", olc}, {"BBSID.PDQ", pdq}});
  // Areas 1 and 3 are listed, and 1 is active already, so only 3 is added; 2 is active but not
  // listed, so it is dropped. Changes are told in order of area number, not in the order of the
  // file.
  EXPECT_THAT(Lines(), ElementsAre("Offline configuration: 1 area tag names no area here",
                                   "2 Dropped", "3 Added"));
  EXPECT_TRUE(result.user.ActiveAreas.Contains(1));
  EXPECT_FALSE(result.user.ActiveAreas.Contains(2));
  EXPECT_TRUE(result.user.ActiveAreas.Contains(3));
  EXPECT_TRUE(result.area_selected[3]);
  EXPECT_FALSE(result.user.ActiveAreas.Contains(4)) << "the binary form only without the text";
  EXPECT_TRUE(result.user.ActiveAreas.Contains(5)) << "an area he may not read is left alone";

  // The binary form alone; then a text form larger than any a reader writes changes nothing.
  scratch_.console().shown.clear();
  // Starts from what the first packet left, with 1, 3 and 5 active. Only area 4 is listed, so 1
  // and 3 go and 5 is again passed over.
  result = scratch_.ProcessBlueWave({{"BBSID.PDQ", pdq}});
  EXPECT_THAT(Lines(), ElementsAre("1 Dropped", "3 Dropped", "4 Added"));
  scratch_.console().shown.clear();
  // The megabyte of filler puts the file past the limit of 64 KB, so it is turned down by its size
  // before any of it is read.
  result = scratch_.ProcessBlueWave({{"BBSID.OLC", olc + std::string(1 << 20, ';')}});
  EXPECT_THAT(Lines(), ElementsAre("BBSID.OLC is larger than an offline configuration can be: no "
                                   "area is changed"));
  // Had the oversized file been applied, area 4 would have been dropped, since the text does not
  // list it.
  EXPECT_TRUE(result.user.ActiveAreas.Contains(4));
}

// A reply addressed to JOLTO is carried out and not posted, hence the count of 0. Its subject
// names the request, and each line of its text is one command.
TEST_F(BlueWaveReplyTest, ACommandToTheDoorComesAsAReplyToIt) {
  UplReply command;
  command.to = "JOLTO";
  command.subject = "CONFIG";
  EXPECT_EQ(scratch_
                .ProcessBlueWave(
                    {{"BBSID.UPL", Upl({command})}, {"00000.MSG", "ADD 3\r\nMAXNUMBER 50\r\n"}})
                .posted,
            0);
  EXPECT_THAT(Lines(), ElementsAre("Processing request CONFIG", "Config Command: ADD 3",
                                   "Config Command: MAXNUMBER 50"));
  EXPECT_TRUE(run_.user.ActiveAreas.Contains(3));
  EXPECT_EQ(run_.user.MaxMsgsPerConf, 50);
}

}  // namespace
}  // namespace jolto
