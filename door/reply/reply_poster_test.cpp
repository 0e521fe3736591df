// Posting replies into a scratch base: the checks and move reasons, netmail, the text
// conversion and trailers, and what a posted reply leaves in the caller's records.
#include "door/reply/reply_poster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/temp_dir.h"
#include "common/text.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The adjacent literals are joined before the plus signs apply, so this is one string of three
// lines, each ended by a carriage return: the explanation, the reason and a rule of 46 dashes.
// Tests compare it byte for byte with the start of a moved reply's text.
const std::string kNotice =
    "This Message moved to Default message area because of:\r"
    "%s\r" +
    std::string(46, '-') + "\r";

// Works on a copy, so the template keeps its placeholder for the next call. The two placeholder
// characters are replaced as plain text, with no formatting involved, so a percent sign in a
// reason would come out unchanged.
std::string Notice(const std::string& reason) {
  std::string n = kNotice;
  return n.replace(n.find("%s"), 2, reason);
}

class ReplyPosterTest : public ::testing::Test {
 protected:
  // The names and subject are in capitals so that a test can see the proper-casing done on the way
  // into the base. Two calls with the same area give identical headers, which the duplicate check
  // then matches; a test that wants several replies posted normally must vary a field.
  RepReply Reply(const std::string& area, std::vector<std::string> lines = {"Hi there"}) {
    RepReply r;
    r.area = area;
    r.to = "JANE DOE";
    r.from = "J SMITH";
    r.subject = "LUNCH PLANS";
    r.text = RepText(lines);
    return r;
  }

  // All the replies go into a single packet and are processed in one run; a second call is a
  // second upload against the same base. The result is compared with the number of replies posted,
  // and a moved reply counts as posted.
  int Post(const std::vector<RepReply>& replies) {
    RepWriter w;
    for (const RepReply& r : replies) w.Add(r);
    return scratch_.Process(w.bytes());
  }

  // Uses EXPECT because the fatal ASSERT macros need a function returning void. The empty record
  // returned for an empty base lets the calling test go on to fail its own checks instead of
  // indexing past the end.
  ScratchRun::Posted Only() {
    auto messages = scratch_.Messages();
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? ScratchRun::Posted{} : messages[0];
  }

  std::vector<std::string> Lines() { return scratch_.console().Lines(); }

  // The order of these three members matters: the scratch run is built from the directory's path,
  // and the reference is bound to an object inside the scratch run. Members are initialized in the
  // order declared, so moving one up would read something not yet constructed.
  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
  ReplyRun& run_ = scratch_.run();
};

TEST_F(ReplyPosterTest, APostedReplyLandsWithItsHeaderTextAndBookkeeping) {
  scratch_.AddArea(7, "Chat", kLocalArea);
  // Starts the pointer at a known value below the new message's number, so that the 1 expected
  // further down shows it moved over the caller's own reply.
  run_.state.LastReadNext[7] = 0;
  RepReply r = Reply("7", {"First line", "", "Second line"});
  r.status = '+';
  r.date = "03/01/92";
  EXPECT_EQ(Post({r}), 1);

  ScratchRun::Posted m = Only();
  EXPECT_EQ(m.idx.Area, 7);
  EXPECT_EQ(m.hdr.MsgNumber, 1);
  EXPECT_EQ(m.hdr.FromName, "John Smith");  // the caller's own name is forced
  EXPECT_EQ(m.hdr.ToName, "Jane Doe");
  EXPECT_EQ(m.to_idx, "Jane Doe");
  EXPECT_EQ(m.hdr.Subject, "Lunch Plans");
  EXPECT_EQ(m.hdr.PostDate, "03-01-92");
  EXPECT_EQ(m.hdr.PostTime, "12:00");
  EXPECT_EQ(m.hdr.MsgAttr, kMsgLocal | kMsgPrivate);
  EXPECT_EQ(m.hdr.OrigZone, 2);
  EXPECT_EQ(m.hdr.OrigNet, 250);
  // The empty line is kept as a bare carriage return, which is why two stand together in the
  // middle.
  EXPECT_EQ(m.text, "First line\r\rSecond line\r");

  EXPECT_THAT(Lines(), ElementsAre("   7 Lunch Plans"));
  EXPECT_EQ(run_.exit_info.ExitUser.MsgsPosted, 1);
  EXPECT_EQ(run_.state.LastReadNext[7], 1);
  EXPECT_EQ(testing::ReadText(dir_.File("Jolto.Log")), "QWK Message posted in area #7\r\n");
  EXPECT_FALSE(scratch_.env().FileExists(scratch_.MsgPath()));
}

TEST_F(ReplyPosterTest, SenderNameKeptWhereTheDoorDoesNotForceIt) {
  scratch_.AddArea(2, "Open", kLocalArea).AreaAttributes = 0x08;  // AnyFromName
  Post({Reply("2")});
  EXPECT_EQ(Only().hdr.FromName, "J Smith");
  // From here area 1, which has no attribute of its own set, keeps the header's sender only
  // because the configuration no longer forces the caller's name. The base is not emptied in
  // between, so this reply is the second message, at index 1.
  run_.config.ForceUserName = false;
  Post({Reply("1")});
  EXPECT_EQ(scratch_.Messages()[1].hdr.FromName, "J Smith");
}

TEST_F(ReplyPosterTest, OwnRepliesComeBackWhenTheCallerWantsThem) {
  // With this option the pointer must stay below the new message, otherwise the caller's own reply
  // would be skipped when the next packet is made.
  run_.user.RecvOwnMsgs = true;
  run_.state.LastReadNext[1] = 0;
  Post({Reply("1")});
  EXPECT_EQ(run_.state.LastReadNext[1], 0);
}

// Each row posts one reply that ends up in area 1, the default area. Area 0 asks for the default
// area itself, so nothing counts as moved; the other rows must show a line on the console and
// carry the matching notice in the text.
TEST_F(ReplyPosterTest, MoveReasons) {
  scratch_.AddArea(3, "Read only", kLocalArea);
  run_.state.AreaWritable[3] = false;
  scratch_.AddArea(4, "Public only", kLocalArea).MessageKinds = kPublicOnly;
  scratch_.AddArea(5, "Private only", kLocalArea).MessageKinds = kPrivateOnly;
  struct Case {
    std::string area;
    char status;
    std::string shown;   // empty: nothing shown but the progress line
    std::string reason;  // empty: no notice in the text
  };
  const Case cases[] = {
      {"0", ' ', "", ""},
      {"250", ' ', "Invalid Msg Area Number", "Invalid message area in original message"},
      {"-5", ' ', "Invalid Msg Area Number", "Invalid message area in original message"},
      {"65535", ' ', "Invalid Msg Area Number", "Invalid message area in original message"},
      {"3", ' ', "You do not have write access in area 3",
       "You do not have Write-Access in intended area"},
      {"4", '*', "Private messages not allowed in 4",
       "Private messages not allowed in intended area"},
      {"5", ' ', "Public messages not allowed in 5",
       "Public messages not allowed in intended area"},
  };
  for (const Case& c : cases) {
    // Every row needs an empty base, because Only expects exactly one message, and an empty
    // console, because ElementsAre compares the whole list of lines.
    scratch_.ResetBase();
    scratch_.OpenBase();
    scratch_.console().shown.clear();
    RepReply r = Reply(c.area);
    r.status = c.status;
    EXPECT_EQ(Post({r}), 1) << c.area;
    ScratchRun::Posted m = Only();
    EXPECT_EQ(m.idx.Area, 1) << c.area;
    std::vector<std::string> shown = Lines();
    if (c.shown.empty()) {
      EXPECT_THAT(shown, ElementsAre("   1 Lunch Plans"));
    } else {
      EXPECT_THAT(shown, ElementsAre(c.shown, "   1 Lunch Plans")) << c.area;
    }
    if (c.reason.empty()) {
      EXPECT_EQ(m.text, "Hi there\r");
      EXPECT_EQ(m.hdr.ToName, "Jane Doe");
    } else {
      EXPECT_EQ(m.text, Notice(c.reason) + "Hi there\r") << c.area;
      // A reply moved with a reason becomes a private message from the door to the caller, so he
      // gets the explanation himself and the person he wrote to is not shown it as mail.
      EXPECT_EQ(m.hdr.ToName, "John Smith");
      EXPECT_EQ(m.hdr.FromName, "Jolto");
      EXPECT_TRUE(m.hdr.MsgAttr & kMsgPrivate);
    }
  }
}

TEST_F(ReplyPosterTest, DuplicatesWithinOneFileAndAcrossUploads) {
  scratch_.AddArea(9, "Nine", kLocalArea);
  // The first reply records its key, the second has the same header and is moved, and the third is
  // stopped by the write check. All three count as posted, since moving still puts a message into
  // the base.
  EXPECT_EQ(Post({Reply("9"), Reply("9"), Reply("10")}), 3);
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].idx.Area, 9);
  EXPECT_EQ(m[1].idx.Area, 1);
  EXPECT_EQ(m[1].text, Notice("Message appears to be a duplicate") + "Hi there\r");
  // Area 10 cannot be written, so it never reaches the duplicate check.
  EXPECT_EQ(m[2].text, Notice("You do not have Write-Access in intended area") + "Hi there\r");
  EXPECT_THAT(Lines(), Contains("Duplicate message moved to default area"));

  // A new run over the same base: the key recorded by the previous upload must still be known, so
  // even the first reply for area 9 is now a duplicate. The two new messages land at indexes 3 and
  // 4, after the three already there.
  Post({Reply("9"), Reply("10")});
  m = scratch_.Messages();
  EXPECT_EQ(m[3].text, Notice("Message appears to be a duplicate") + "Hi there\r");
  EXPECT_EQ(m[4].text, Notice("You do not have Write-Access in intended area") + "Hi there\r");
}

class NetmailTest : public ReplyPosterTest {
 protected:
  void SetUp() override {
    scratch_.AddArea(20, "Netmail", kNetmailArea);
    run_.exit_info.ExitUser.NetmailCredit = 1000;
  }
  // Each one unlike the others, so none is taken for a duplicate.
  RepReply Net(const std::string& subject, std::vector<std::string> lines = {"Hi there"}) {
    RepReply r = Reply("20", lines);
    r.subject = subject;
    // The counter gives 12:10, 12:11 and so on, a different header time for each reply. GoogleTest
    // builds a new fixture for each test, so the count starts again at 10 and stays a valid minute
    // for up to fifty replies in one test.
    r.time = "12:" + std::to_string(10 + sent_++);
    return r;
  }
  int sent_ = 0;
};

TEST_F(NetmailTest, AddressChargeAndCrash) {
  struct Case {
    std::string subject;
    uint16_t security;
    uint16_t zone, net, node;
    uint16_t cost;
    uint8_t net_attr;
    std::string routing;
  };
  run_.config.MyNetCost = 1;
  // The system is 2:250/10, and parts left out of an address come from it, so "@10.5" means node
  // 2:250/10 with point 5. The cost is 1 in the own net, 25 in another net and 100 in another
  // zone. CRASH adds 25 and IMM adds 50, but at security 99 both words are ignored and only the
  // base cost is charged. The strings with "FLAGS" are split because F is a hex digit and would
  // otherwise be read as part of the escape before it.
  const Case cases[] = {
      {"@2:250/10 CRASH", 99, 2, 250, 10, 1, 1, ""},
      {"@2:251/10 CRASH", 99, 2, 251, 10, 25, 1, ""},
      {"@2:251/10 CRASH", 100, 2, 251, 10, 50, 9, ""},
      {"@1:1/1", 100, 1, 1, 1, 100, 1, ""},
      {"@10.5 DIR", 100, 2, 250, 10, 1, 1,
       "\x01TOPT 5\r\x01"
       "FLAGS DIR\r"},
      {"@251/3 IMM DIR", 100, 2, 251, 3, 75, 1,
       "\x01"
       "FLAGS IMM,DIR\r"},
      {"@251/3 IMM", 99, 2, 251, 3, 25, 1, ""},
      {"TO @ 3", 100, 2, 250, 10, 1, 1, ""},  // only the first word counts: no at sign
  };
  int posted = 0;
  for (const Case& c : cases) {
    run_.exit_info.ExitUser.SecurityLevel = c.security;
    // Cleared for each row, so that the pending amount checked below is this reply's cost alone
    // and not a running total. The base is not cleared, which is why the posted counter picks out
    // the newest message.
    run_.exit_info.ExitUser.NetmailPending = 0;
    Post({Net(c.subject)});
    ScratchRun::Posted m = scratch_.Messages()[static_cast<size_t>(posted++)];
    if (c.subject.find('@') != 0) {
      EXPECT_EQ(m.idx.Area, 1);
      EXPECT_EQ(m.text, "Hi there\r");
      continue;
    }
    EXPECT_EQ(m.idx.Area, 20) << c.subject;
    EXPECT_EQ(m.hdr.DestZone, c.zone) << c.subject;
    EXPECT_EQ(m.hdr.DestNet, c.net) << c.subject;
    EXPECT_EQ(m.hdr.DestNode, c.node) << c.subject;
    EXPECT_EQ(m.hdr.Cost, c.cost) << c.subject;
    EXPECT_EQ(m.hdr.NetAttr, c.net_attr) << c.subject;
    EXPECT_EQ(m.hdr.MsgAttr & kMsgNetmail, kMsgNetmail);
    EXPECT_EQ(m.text, c.routing + "Hi there\r") << c.subject;
    EXPECT_EQ(run_.exit_info.ExitUser.NetmailPending, c.cost) << c.subject;
  }
  // Two bytes are written for each message in a netmail area. Seven of the eight rows are netmail;
  // the last one was moved to area 1 and adds nothing, so the file holds 14 bytes.
  EXPECT_THAT(testing::ReadBytes(dir_.File("NETMAIL.BBS")).size(), 2u * 7);
}

// An address that cannot be read moves the reply too, but unlike the cases in MoveReasons it only
// shows a line on the console: the text gets no notice, and sender and recipient stay as in an
// ordinary reply. No credit may be committed for it either.
TEST_F(NetmailTest, BadAddressesMoveWithoutReason) {
  for (const char* subject : {"NO ADDRESS", "@X:1/2", "@2:Y/3", "@2:250/Z"}) {
    scratch_.console().shown.clear();
    Post({Net(subject)});
    EXPECT_THAT(Lines(), ElementsAre("Message moved to default conference",
                                     "   1 " + ProperCase(std::string(subject))))
        << subject;
  }
  for (const ScratchRun::Posted& m : scratch_.Messages()) {
    EXPECT_EQ(m.idx.Area, 1);
    EXPECT_EQ(m.hdr.FromName, "John Smith");
    EXPECT_EQ(m.hdr.ToName, "Jane Doe");
    EXPECT_EQ(m.text, "Hi there\r");
  }
  EXPECT_EQ(run_.exit_info.ExitUser.NetmailPending, 0);
}

TEST_F(NetmailTest, Credit) {
  struct Case {
    uint16_t credit, pending;
    bool moved;
    uint16_t pending_after;
  };
  // The address is in another net, so the charge is 25. With 50 and 40 pending only 10 is free and
  // the reply moves; with 65 and 40 exactly 25 is free, which is enough, and pending becomes 65.
  // In the last row 10 - 40 would wrap to 65506 in 16 unsigned bits and look like ample credit, so
  // the comparison must allow for pending being the larger.
  const Case cases[] = {
      {50, 40, true, 40},
      {100, 40, false, 65},
      {65, 40, false, 65},
      {10, 40, true, 40},  // already over the credit: nothing is left
  };
  for (const Case& c : cases) {
    scratch_.ResetBase();
    scratch_.OpenBase();
    scratch_.console().shown.clear();
    run_.exit_info.ExitUser.NetmailCredit = c.credit;
    run_.exit_info.ExitUser.NetmailPending = c.pending;
    Post({Net("@2:251/1")});
    ScratchRun::Posted m = Only();
    EXPECT_EQ(run_.exit_info.ExitUser.NetmailPending, c.pending_after);
    EXPECT_EQ(m.idx.Area, c.moved ? 1 : 20);
    if (c.moved) {
      EXPECT_THAT(Lines(), ElementsAre("Insufficient NetMail Credit",
                                       "Message moved to default conference", "   1 @2:251/1"));
      EXPECT_EQ(m.text, Notice("Insufficient NetMail credit") + "Hi there\r");
    }
  }
  // A charge of nothing needs no credit.
  scratch_.ResetBase();
  scratch_.OpenBase();
  // This address is in the system's own net, and MyNetCost is not set in this test. No new credit
  // is given after the last row, so the reply must get through without any to spend.
  Post({Net("@2:250/1")});
  EXPECT_EQ(Only().idx.Area, 20);
}

TEST_F(NetmailTest, SubjectLineOnlyInFirstPlace) {
  // The subject field is taken up by the address, so the real subject may come as the first line
  // of the text. Both spellings work, with or without a blank after the colon, and the line is
  // then removed. In the third reply it stands second, so it stays in the text and the address
  // remains the subject.
  Post({Net("@2:250/1", {"Subject: Tickets", "Hi"}), Net("@2:250/1", {"subj:Other stuff", "Hi"}),
        Net("@2:250/1", {"Hi", "Subject: Kept"})});
  auto m = scratch_.Messages();
  EXPECT_EQ(m[0].hdr.Subject, "Tickets");
  EXPECT_EQ(m[0].text, "Hi\r");
  EXPECT_EQ(m[1].hdr.Subject, "Other stuff");
  EXPECT_EQ(m[2].hdr.Subject, "@2:250/1");
  EXPECT_EQ(m[2].text, "Hi\rSubject: Kept\r");
  EXPECT_THAT(Lines(), Contains("  20 Tickets"));
}

class TrailerTest : public ReplyPosterTest {
 protected:
  // Posts one reply into an empty base and returns the text stored. The duplicate file goes as
  // well, because the header is the same on every call for an area and the second call would
  // otherwise be moved. Configuration and area settings are left alone, so changes made by a test
  // build up from one call to the next.
  std::string TextIn(int area, std::vector<std::string> lines) {
    scratch_.ResetBase();
    scratch_.OpenBase();
    IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "may not be there yet");
    Post({Reply(std::to_string(area), lines)});
    return Only().text;
  }
};

TEST_F(TrailerTest, TagLinesInALocalArea) {
  // Tag lines are taken out wherever they stand and written again after the rest of the text, in
  // their original order. With stripping on they are dropped altogether.
  std::vector<std::string> lines = {"Text", " * First tag", "More", " \xFE Second tag"};
  run_.config.Area(1).StripTagLines = false;
  // 0xFE is a high character, turned into "*" before the line is looked at.
  EXPECT_EQ(TextIn(1, lines), "Text\rMore\r * First tag\r * Second tag\r");
  run_.config.Area(1).StripTagLines = true;
  EXPECT_EQ(TextIn(1, lines), "Text\rMore\r");
}

TEST_F(TrailerTest, EchomailOriginAndTearLines) {
  // Must be a reference to the entry in the area table: the test changes attributes, address and
  // origin through it between posts, and a copy would leave the posting code with the old values.
  RaMessageArea& echo = scratch_.AddArea(30, "Echo", kEchomailArea);
  echo.AreaAttributes = 0x01;  // AddOriginLine
  echo.AddressIndex = 1;
  run_.bbs.Config.NodeAddresses[1] = NodeAddress{1, 2, 3, 4};
  AreaConfig& door = run_.config.Area(30);
  const std::string origin = " * Origin: The Scratch BBS (1:2/3.4)";

  // With this on, the tag becomes the origin text; with it off, the tag is dropped and the area's
  // origin is used. The reader's own tear line is replaced by a bare one until keeping it is
  // switched on, and even then it is cut to 25 characters.
  door.SetTagToOrigin(true);
  EXPECT_EQ(TextIn(30, {"Hello", " * My tag", "--- Reader 1.0"}),
            "Hello\r--- \r * Origin: My tag (1:2/3.4)\r");
  door.SetTagToOrigin(false);
  EXPECT_EQ(TextIn(30, {"Hello", " * My tag"}), "Hello\r--- \r" + origin + "\r");
  door.SetKeepTearLine(true);
  EXPECT_EQ(TextIn(30, {"Hello", "--- Reader 1.0 with a long name"}),
            "Hello\r--- Reader 1.0 with a lon\r" + origin + "\r");
  // The default origin was put into the area table.
  EXPECT_EQ(run_.areas.Area(30).OriginLine, "The Scratch BBS");

  // An origin that would run past the line is cut to leave room for the address.
  echo.OriginLine = std::string(90, 'O');
  std::string text = TextIn(30, {"Hello"});
  // The text ends in a carriage return, so the search starts one character before it and finds the
  // end of the line above. What follows is the last line with its own carriage return.
  std::string last = text.substr(text.rfind('\r', text.size() - 2) + 1);
  // The prefix takes 11 characters and the address with its blank and brackets 10, which leaves 58
  // of the 79 for the origin. The carriage return makes the 80 checked next.
  EXPECT_EQ(last, " * Origin: " + std::string(58, 'O') + " (1:2/3.4)\r");
  EXPECT_EQ(last.size(), 80u);

  // An address index past the system's ten addresses (a damaged area table) takes the main one.
  echo.OriginLine = "Elsewhere";
  echo.AddressIndex = 10;
  EXPECT_EQ(TextIn(30, {"Hello"}), "Hello\r--- \r * Origin: Elsewhere (2:250/10)\r");

  // Without the origin attribute the reply gets neither tear nor origin line. The reader's tear
  // line is dropped too, although keeping it is still switched on from above.
  echo.AreaAttributes = 0;
  EXPECT_EQ(TextIn(30, {"Hello", "--- Reader"}), "Hello\r");
}

TEST_F(TrailerTest, NetStatusAreasKeepTheTagAfterTheTearLine) {
  RaMessageArea& echo = scratch_.AddArea(31, "Net status", kEchomailArea);
  // An area counts as net-status for a caller when the same network is set both on the area and in
  // his own record, so both lines are needed.
  run_.config.Area(31).Networks.Set(1, true);
  run_.user.NetStatusNetworks.Set(1, true);
  // Here only the last tag survives, written after a bare tear line; a reply without a tag gets no
  // trailer at all. Once the area asks for an origin line, the tag becomes its text, and the
  // default origin stands in when there is no tag.
  EXPECT_EQ(TextIn(31, {"Hello", " * Tag one", " * Tag two"}), "Hello\r--- \r * Tag two\r");
  EXPECT_EQ(TextIn(31, {"Hello"}), "Hello\r");
  echo.AreaAttributes = 0x01;
  EXPECT_EQ(TextIn(31, {"Hello", " * Tag"}), "Hello\r--- \r * Origin: Tag (2:250/10)\r");
  EXPECT_EQ(TextIn(31, {"Hello"}), "Hello\r--- \r * Origin: The Scratch BBS (2:250/10)\r");
  // A net-status reply keeps its own sender, date and the non-local attribute.
  EXPECT_EQ(Only().hdr.FromName, "J Smith");
  EXPECT_EQ(Only().hdr.MsgAttr & kMsgLocal, 0);
}

TEST(StripControlLinesTest, LinesThatBeginWithCharacterOneGo) {
  struct Case {
    std::string line;
    bool kept;
    std::string left;
  };
  // The line is judged piece by piece between carriage returns: pieces that begin with character 1
  // go and the rest are joined again. "Hello", an empty piece and a control piece leave "Hello"
  // and the empty piece, hence "Hello" with one carriage return. An empty line holds no control
  // text and is kept.
  const Case cases[] = {
      {"Plain text", true, "Plain text"},
      {"\x01"
       "FLAGS IMM,CRA",
       false, ""},
      {"\x01", false, ""},
      {"", true, ""},
      {"A \x01 inside is text", true, "A \x01 inside is text"},
      // A carriage return inside a reply line starts a line of its own in the base.
      {"Hello\r\x01INTL 1:2/3 4:5/6\rWorld", true, "Hello\rWorld"},
      {"\x01"
       "FLAGS IMM\rWorld",
       true, "World"},
      {"\x01"
       "FLAGS IMM\r\x01MSGID: 1",
       false, ""},
      {"Hello\r\x01MSGID: 1", true, "Hello"},
      {"Hello\r\r\x01MSGID: 1", true, "Hello\r"},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    // The return value matters as much as the text: an empty line that was there from the start
    // and a line stripped to nothing both leave an empty string, and only the result tells the
    // caller whether to write a line.
    EXPECT_EQ(StripControlLines(&line), c.kept) << c.line;
    EXPECT_EQ(line, c.left) << c.line;
  }
}

TEST_F(NetmailTest, ControlLinesAreTheDoorsToWrite) {
  run_.exit_info.ExitUser.SecurityLevel = 10;  // below crash and immediate
  Post({Net("@10.5", {"\x01"
                      "FLAGS IMM,CRA",
                      "\x01INTL 1:2/3 2:250/10", "Subject: Real",
                      "Hi there\r\x01"
                      "FLAGS DIR"})});
  ScratchRun::Posted m = Only();
  EXPECT_EQ(m.idx.Area, 20);
  // The dropped lines do not count: the subject line is still the first.
  EXPECT_EQ(m.hdr.Subject, "Real");
  // The one control line left is the door's own, made from point 5 in the address. The three that
  // came in the reply are gone, including the one hidden behind a carriage return inside a text
  // line.
  EXPECT_EQ(m.text, "\x01TOPT 5\rHi there\r");
  EXPECT_EQ(m.hdr.NetAttr, 1);
}

TEST_F(TrailerTest, CharacterConversion) {
  // Escape becomes a backquote unless ANSI is allowed, and 0x82 and 0x7F become asterisks unless
  // high characters are allowed. The tilde, 0x7E, is the last character that passes either way.
  EXPECT_EQ(TextIn(1, {"a\x1B[1mb\x82\x7F~"}), "a`[1mb**~\r");
  run_.config.Area(1).AllowAnsi = true;
  run_.config.Area(1).SetAllowHiBit(true);
  EXPECT_EQ(TextIn(1, {"a\x1B[1mb\x82\x7F~"}), "a\x1B[1mb\x82\x7F~\r");
}

TEST_F(ReplyPosterTest, RedatedReplies) {
  run_.config.SetRedateMsgs(true);
  LocalTime start;
  start.year = 1992;
  start.month = 2;
  start.day = 14;
  start.hour = 9;
  start.minute = 5;
  // Redated replies take date and time from this stamp instead of from their header, so the
  // expected values below are exactly the ones packed here.
  run_.state.StartStamp = PackDosDateTime(start);
  Post({Reply("1")});
  EXPECT_EQ(Only().hdr.PostDate, "02-14-92");
  EXPECT_EQ(Only().hdr.PostTime, "09:05");
}

TEST_F(ReplyPosterTest, AFullBaseTakesNothingAndForgetsTheReply) {
  scratch_.AddArea(20, "Netmail", kNetmailArea);
  run_.exit_info.ExitUser.NetmailCredit = 100;
  HudsonMsgInfo full;
  // The highest message number is already in use, so there is no number left for a new message and
  // the base refuses it for lack of room.
  full.HighMsg = kHudsonMaxMsgNumber;
  std::vector<uint8_t> info(HudsonMsgInfo::kSize);
  full.Encode(info.data());
  testing::WriteBytes(dir_.File("MsgInfo.Bbs"), info);
  RepReply net = Reply("20");
  net.subject = "@2:251/1";
  EXPECT_EQ(Post({Reply("1"), net}), 0);
  EXPECT_TRUE(scratch_.Messages().empty());
  EXPECT_THAT(Lines(), Contains("Message base is full"));
  EXPECT_THAT(scratch_.console().notices,
              Contains("Message base is full: reply for area 1 not posted"));
  EXPECT_THAT(Lines(), Contains("2 replies were not posted"));
  EXPECT_EQ(run_.exit_info.ExitUser.MsgsPosted, 0);
  // The netmail reply would have cost 25. A reply that was not posted must give its charge back,
  // and its duplicate key too, as the second upload below shows.
  EXPECT_EQ(run_.exit_info.ExitUser.NetmailPending, 0);

  // Once there is room the same replies are posted, not taken for duplicates.
  testing::WriteBytes(dir_.File("MsgInfo.Bbs"), std::vector<uint8_t>(HudsonMsgInfo::kSize, 0));
  EXPECT_EQ(Post({Reply("1"), net}), 2);
  // The bare text without a notice proves that the failed attempt left no key behind; otherwise
  // the reply would have been moved as a duplicate.
  EXPECT_EQ(scratch_.Messages()[0].text, "Hi there\r");
  EXPECT_EQ(scratch_.Messages()[1].idx.Area, 20);
}

class OwnReplyPointerTest : public ReplyPosterTest {
 protected:
  void SetUp() override {
    scratch_.AddArea(7, "Chat", kLocalArea);
    scratch_.AddArea(8, "Other", kLocalArea);
  }
  // A message another line (or the BBS) appends meanwhile.
  void Append(int area, const std::string& from, uint8_t attr = 0) {
    // Writes straight into the base, past the posting code, so no pointer, counter or duplicate
    // key changes. The ASSERT below ends only this helper when it fails, not the test that called
    // it.
    MessageBase& base = *run_.base;
    base.BeginMessage(run_.bbs.Config.NodeAddresses[0]);
    base.NewHeader().FromName = from;
    base.NewHeader().MsgAttr = attr;
    base.AppendText("Text\r");
    ASSERT_EQ(base.FinishMessage(static_cast<uint8_t>(area), kLocalArea), AppendResult::kPosted);
  }
  // The different subjects keep the replies from matching each other in the duplicate check, which
  // would move them out of area 7.
  RepReply Numbered(int i) {
    RepReply r = Reply("7");
    r.subject = "Reply " + std::to_string(i);
    return r;
  }
};

TEST_F(OwnReplyPointerTest, MovesOnlyOverWhatTheCallerNeedNotRead) {
  // Others' messages 1-3 in area 7 are unread: the pointer stays, so they come in the next
  // packet, and so does every later reply's move while they wait.
  for (int i = 0; i < 3; ++i) Append(7, "Mary Jones");
  Post({Numbered(1), Numbered(2)});
  EXPECT_EQ(run_.state.LastReadNext[7], 0);

  // His own messages, deleted ones and those of other areas do not hold it.
  run_.state.LastReadNext[7] = 5;
  Append(7, "JOHN SMITH");
  Append(7, "Mary Jones", kMsgDeleted);
  Append(8, "Mary Jones");
  Post({Numbered(3)});
  EXPECT_EQ(run_.state.LastReadNext[7], 9);

  // One written by another caller between two of his replies holds it at the first.
  Append(7, "Mary Jones");
  // The other caller's message is 10 and this reply 11. Moving the pointer to 11 would hide
  // message 10 from the next packet, so it must stay at 9.
  Post({Numbered(4)});
  EXPECT_EQ(run_.state.LastReadNext[7], 9);

  // In a net-status area the export sends his own messages too: they hold it.
  run_.config.Area(8).Networks.Set(1, true);
  run_.user.NetStatusNetworks.Set(1, true);
  // Message 11 was the last one written, so the caller's own message becomes 12 and his reply 13.
  // In an ordinary area the pointer would pass over both.
  run_.state.LastReadNext[8] = 11;
  Append(8, "John Smith");
  RepReply net = Reply("8");
  net.subject = "Status";
  Post({net});
  EXPECT_EQ(run_.state.LastReadNext[8], 11);
}

// With the sysop's reply links, a reply answers the message its reader named when that message
// is in the area it is posted in; a moved reply, or one naming anything else, answers nothing.
TEST_F(ReplyPosterTest, ARepliesReferenceLinksItToAMessageOfItsArea) {
  scratch_.AddArea(2, "Other", kLocalArea);
  scratch_.AddArea(3, "Read only", kLocalArea);
  run_.state.AreaWritable[3] = false;
  scratch_.AddArea(4, "Netmail", kNetmailArea);
  struct Case {
    std::string what;
    std::string area;
    std::string reply_to;
    std::string subject = "LUNCH PLANS";
    uint16_t linked = 0;  // ReplyTo of the reply, and the NextReply of message 1
  };
  // Message 1 in area 1, 2 in area 2, 3 in area 3 (posted before it was read-only), 4 in the
  // netmail area.
  const Case cases[] = {
      {"a message of the area", "1", "1", "LUNCH PLANS", 1},
      {"blanks around the number", "1", "  1", "LUNCH PLANS", 1},
      {"another area's message", "1", "2"},
      {"no such message", "1", "99"},
      {"area 0, posted in the default area", "0", "1"},
      // Message 1 is in the default area, where these end up.
      {"moved for want of write access", "3", "1"},
      {"a netmail address that moves it", "4", "1", "NOWHERE"},
  };
  for (bool links : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (links ? "" : ", links off"));
      scratch_.ResetBase();
      scratch_.OpenBase();
      IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "there after a post");
      // Links are off while the four earlier messages are posted, and area 3 is writable for that
      // long. Both are set for the case only afterwards, so any link found was made by the reply
      // under test.
      run_.config.ConfigFlags = 0;
      run_.state.AreaWritable[3] = true;
      for (const char* area : {"1", "2", "3"}) {
        RepReply first = Reply(area);
        first.subject = std::string("FIRST IN ") + area;
        Post({first});
      }
      RepReply net = Reply("4");
      net.subject = "@2:250/20";
      Post({net});
      run_.state.AreaWritable[3] = false;
      run_.config.ConfigFlags = links ? ConfigRecord::kLinkReplies : 0;
      RepReply r = Reply(c.area);
      r.reply_to = c.reply_to;
      r.subject = c.subject;
      ASSERT_EQ(Post({r}), 1);
      auto m = scratch_.Messages();
      ASSERT_EQ(m.size(), 5u);
      // With the sysop's links off every case must leave both ends at 0. With them on, a link has
      // two ends: the reply, message 5, names message 1, and message 1 names 5 as its next reply.
      const uint16_t linked = links ? c.linked : 0;
      EXPECT_EQ(m[4].hdr.ReplyTo, linked);
      EXPECT_EQ(m[0].hdr.NextReply, linked == 0 ? 0 : 5);
      for (size_t i = 1; i < 4; ++i) EXPECT_EQ(m[i].hdr.NextReply, 0) << i;
    }
  }
}

// Replies of an extended reader: the fields the header cuts may come whole at the top of the
// text.
class ExtendedReplyTest : public ReplyPosterTest {
 protected:
  // Both the sysop's flag and the caller's own setting are needed for the fields at the top of the
  // text to be read.
  void SetUp() override {
    run_.config.ConfigFlags = ConfigRecord::kQwkePackets;
    run_.user.SetQwkePackets(true);
  }
  // An empty base and duplicate table, for a reply that may be the one posted before.
  void Fresh() {
    scratch_.ResetBase();
    scratch_.OpenBase();
    scratch_.console().shown.clear();
    IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "there after a post");
  }
  // At 55 characters this is longer than the 25 of a packet header's subject but within the 72 the
  // base can hold, so it should arrive whole.
  const std::string long_subject_ = "a subject of well over twenty-five characters, as typed";
};

TEST_F(ExtendedReplyTest, FullFieldsTakeTheHeadersPlaceAndLeaveTheText) {
  // The block ends at the first empty line, which is removed with it. The later subject line comes
  // after that end and is ordinary text.
  RepReply r = Reply("1", {"To: jane alexandra doe-worthington iii", "Subject: " + long_subject_,
                           "", "Hi there", "Subject: further down is text"});
  EXPECT_EQ(Post({r}), 1);
  ScratchRun::Posted m = Only();
  EXPECT_EQ(m.hdr.ToName, "Jane Alexandra Doe-Worthington Iii");
  EXPECT_EQ(m.to_idx, "Jane Alexandra Doe-Worthington Iii");
  EXPECT_EQ(m.hdr.Subject, ProperCase(long_subject_));
  EXPECT_EQ(m.hdr.FromName, "John Smith");
  EXPECT_EQ(m.text, "Hi there\rSubject: further down is text\r");
  EXPECT_THAT(Lines(), ElementsAre("   1 " + ProperCase(long_subject_)));

  // Cut to the base's fields, in any order, blanks around them trimmed.
  Fresh();
  r = Reply("1",
            {"Subject:   " + std::string(80, 'q') + "  ", "To: " + std::string(40, 't'), "", "Hi"});
  Post({r});
  // The blanks are trimmed first, then 80 characters are cut to the 72 of the base's subject
  // field. The name is cut from 40 to 35 in the same way, and proper-casing raises the first
  // letter of each.
  EXPECT_EQ(Only().hdr.Subject, "Q" + std::string(71, 'q'));
  EXPECT_EQ(Only().hdr.ToName, "T" + std::string(34, 't'));
}

TEST_F(ExtendedReplyTest, OnlyTheCallersOwnNameIsTakenAsTheSender) {
  // An area where the header's sender stands: the full one replaces it only when it is his.
  scratch_.AddArea(2, "Open", kLocalArea).AreaAttributes = 0x08;  // AnyFromName
  const struct {
    std::string from_line;
    std::string posted;
  } cases[] = {
      {"From: john SMITH", "John Smith"},
      {"From: Dave Kerrigan, Sysop", "J Smith"},
      {"From: ", "J Smith"},
  };
  for (const auto& c : cases) {
    Fresh();
    Post({Reply("2", {c.from_line, "", "Hi"})});
    EXPECT_EQ(Only().hdr.FromName, c.posted) << c.from_line;
    // A sender that is refused or empty is only ignored as a name: the line still forms a block
    // and leaves the text with its empty line.
    EXPECT_EQ(Only().text, "Hi\r") << c.from_line;
  }
}

TEST_F(ExtendedReplyTest, LinesThatMakeNoBlockAreText) {
  scratch_.AddArea(2, "Plain", kLocalArea);  // high characters become "*" here
  // Each row breaks one condition for a block: closed by an empty line, at the very top, no field
  // given twice, exact letter case, at least one field. When one fails, nothing is taken or
  // removed, and the lines go through the usual conversion of text.
  const struct {
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {{"Subject: no empty line after it", "Hi"}, "Subject: no empty line after it\rHi\r"},
      {{"Hi", "Subject: not at the top", "", "Bye"}, "Hi\rSubject: not at the top\r\rBye\r"},
      {{"To: Ann", "To: Bob", "", "Hi"}, "To: Ann\rTo: Bob\r\rHi\r"},
      {{"subject: letter case counts", "", "Hi"}, "subject: letter case counts\r\rHi\r"},
      {{"To: Ann"}, "To: Ann\r"},
      {{"", "Hi"}, "\rHi\r"},
      {{"Subject: caf\x82", "Hi"}, "Subject: caf*\rHi\r"},
  };
  for (const auto& c : cases) {
    Fresh();
    Post({Reply("2", c.lines)});
    ScratchRun::Posted m = Only();
    EXPECT_EQ(m.text, c.text) << c.lines[0];
    EXPECT_EQ(m.hdr.Subject, "Lunch Plans") << c.lines[0];
    EXPECT_EQ(m.hdr.ToName, "Jane Doe") << c.lines[0];
  }
  // A block's own fields are taken as they stand, like the header's.
  Fresh();
  Post({Reply("2", {"Subject: caf\x82 au lait", "", "Hi"})});
  EXPECT_EQ(Only().hdr.Subject, "Caf\x82 Au Lait");
}

TEST_F(ExtendedReplyTest, WithEitherBitClearTheBlockIsText) {
  const RepReply r = Reply("1", {"To: Jane Alexandra Doe", "Subject: " + long_subject_, "", "Hi"});
  for (bool sysop : {false, true}) {
    Fresh();
    // One pass has only the caller's setting on, the other only the sysop's flag, so neither is
    // enough alone.
    run_.config.ConfigFlags = sysop ? ConfigRecord::kQwkePackets : 0;
    run_.user.SetQwkePackets(!sysop);
    Post({r});
    ScratchRun::Posted m = Only();
    EXPECT_EQ(m.hdr.ToName, "Jane Doe") << sysop;
    EXPECT_EQ(m.hdr.Subject, "Lunch Plans") << sysop;
    EXPECT_EQ(m.text, "To: Jane Alexandra Doe\rSubject: " + long_subject_ + "\r\rHi\r") << sysop;
  }
}

TEST_F(ExtendedReplyTest, TheDuplicateKeyIsTheHeadersAndAMovedReplyStaysTheDoorsMessage) {
  // The same header with other full fields is the same reply sent again.
  Post(
      {Reply("1", {"Subject: " + long_subject_, "", "Hi"}),
       Reply("1", {"To: Somebody Else Entirely Here", "Subject: another long subject", "", "Hi"})});
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].text, Notice("Message appears to be a duplicate") + "Hi\r");
  // The move overrides the recipient given in the block, since the notice is meant for the caller,
  // but the full subject from the block is kept.
  EXPECT_EQ(m[1].hdr.ToName, "John Smith");
  EXPECT_EQ(m[1].hdr.FromName, "Jolto");
  EXPECT_EQ(m[1].hdr.Subject, "Another Long Subject");
}

}  // namespace
}  // namespace jolto
