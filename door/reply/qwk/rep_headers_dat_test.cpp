// HEADERS.DAT in a reply packet, written by hand beside byte-built replies: a reply's section
// gives its fields whole and the message it answers; what is malformed or names no reply is
// told and changes nothing; the caller's packets carry HEADERS.DAT from then on.
#include "door/reply/qwk/rep_headers_dat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/temp_dir.h"
#include "common/text.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kLongTo = "Bartholomew Fitzgerald-Jones Jr";
const std::string kLongSubject = "Re: Harbor Light Turns Ten: Plans For The Party";
const std::string kSecondSubject = "Second thoughts about the party at the harbor";
// The line a control message to the door shows: its subject as the header holds it.
const std::string kProcessingAdd = "Processing request ADD" + std::string(22, ' ');

class RepHeadersDatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.config.ConfigFlags = ConfigRecord::kHeadersDat | ConfigRecord::kLinkReplies;
    run_.config.BbsId = "HARBOR";
    run_.config.ForceUserName = false;
  }

  static RepReply Reply(const std::string& subject) {
    RepReply r;
    r.to = "BARTHOLOMEW FITZGERALD-JO";
    r.from = "JOHN SMITH";
    r.subject = subject.substr(0, 25);
    r.text = RepText({"Hi"});  // one text block: the replies' headers are at 80, 180, 280 ...
    return r;
  }

  // Imports the replies with HEADERS.DAT; returns the lines shown.
  std::vector<std::string> Import(const std::vector<RepReply>& replies,
                                  const std::optional<std::string>& headers) {
    RepWriter w("HARBOR");
    for (const RepReply& r : replies) w.Add(r);
    scratch_.console().shown.clear();
    scratch_.ProcessAll(w.bytes(), std::nullopt, headers);
    return scratch_.console().Lines();
  }

  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
  ReplyRun& run_ = scratch_.run();
};

TEST_F(RepHeadersDatTest, AReplysSectionGivesItsFieldsWholeAndTheMessageItAnswers) {
  RepReply first = Reply("First message");
  first.to = "ALL";
  Import({first}, std::nullopt);  // message 1
  scratch_.console().shown.clear();

  const std::vector<std::string> shown =
      Import({Reply(kLongSubject), Reply(kSecondSubject), Reply("Plain")},
             "[80]\r\n"
             "Utf8: false\r\n"
             "Sender: JOHN SMITH\r\n"
             "To: " +
                 kLongTo +
                 "\r\n"
                 "Subject: " +
                 kLongSubject +
                 "\r\n"
                 "In-Reply-To: <1.1@harbor>\r\n"
                 "Conference: 1\r\n"
                 "\r\n"
                 // LF alone, the other separator, keys in any case, blanks around.
                 "[180]\n"
                 "  TO = Somebody Else\n"
                 "subject=" +
                 kSecondSubject +
                 "\n"
                 "Subject: not the first subject\n"
                 "Sender: Dave Kerrigan, Sysop\n"
                 "In-Reply-To: <1.1@OTHERBBS>\n"
                 "X-FTN-MSGID: 1:2/3 12345678\n");
  EXPECT_THAT(shown, ElementsAre("Config: HEADERS.DAT ON", "   1 " + ProperCase(kLongSubject),
                                 "   1 " + ProperCase(kSecondSubject), "   1 Plain"));
  EXPECT_TRUE(run_.user.HeadersDat());
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[1].hdr.ToName, kLongTo);
  EXPECT_EQ(m[1].to_idx, kLongTo);
  EXPECT_EQ(m[1].hdr.Subject, ProperCase(kLongSubject));
  EXPECT_EQ(m[1].hdr.FromName, "John Smith");
  EXPECT_EQ(m[1].hdr.ReplyTo, 1);
  EXPECT_EQ(m[0].hdr.NextReply, 2);
  EXPECT_EQ(m[1].text, "Hi\r");
  // The first of a key given twice; another's name as the sender is not believed; another BBS's
  // id links nothing.
  EXPECT_EQ(m[2].hdr.ToName, "Somebody Else");
  EXPECT_EQ(m[2].hdr.Subject, ProperCase(kSecondSubject));
  EXPECT_EQ(m[2].hdr.FromName, "John Smith");
  EXPECT_EQ(m[2].hdr.ReplyTo, 0);
  // No section: the header's fields.
  EXPECT_EQ(m[3].hdr.ToName, "Bartholomew Fitzgerald-Jo");
  EXPECT_EQ(m[3].hdr.Subject, "Plain");
}

// The fields the header gives stay the duplicate key's: the same header with other sections is
// the same reply sent again, and a moved reply stays the door's message to the caller.
TEST_F(RepHeadersDatTest, TheDuplicateKeyIsTheHeadersAndAMovedReplyStaysTheDoors) {
  Import({Reply(kLongSubject), Reply(kLongSubject)},
         "[80]\r\nTo: " + kLongTo + "\r\nSubject: " + kLongSubject + "\r\n\r\n[180]\r\nTo: " +
             "Another Name Entirely Here\r\nSubject: Another subject\r\n\r\n");
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].hdr.FromName, "Jolto");
  EXPECT_EQ(m[1].hdr.ToName, "John Smith");
  EXPECT_EQ(m[1].hdr.Subject, "Another Subject");
}

// Lines and sections that cannot be taken are told, one line each, and change nothing: the
// reply's section still gives what its good lines give.
TEST_F(RepHeadersDatTest, WhatCannotBeTakenIsToldAndChangesNothing) {
  const std::string long_value(1024, 'v');
  RepReply control = Reply("ADD");
  control.to = "JOLTO";
  const std::vector<std::string> shown =
      Import({Reply("Kept"), control, Reply("Second")},
             "To: before any section\r\n"  // 1
             "; a comment\r\n"             // 2
             "[80]\r\n"                    // 3
             "Subject no separator\r\n"    // 4
             ": no key\r\n"                // 5
             "To: " +
                 long_value + "\r\n"  // 6
                 + long_value +
                 ": a long key\r\n"                               // 7
                 "Subject: tab\tis fine, a bell \x07 is not\r\n"  // 8
                 "Conference: one\r\n"                            // 9
                 "To: The Good Line\r\n"                          // 10
                 "[0x180]\r\n"                                    // 11
                 "To: in a section that is ignored\r\n"           // 12
                 "[80]\r\n"                                       // 13
                 "To: the second [80]\r\n"                        // 14
                 "[100]\r\n"                                      // 15: a text block's
                 "[280]\r\n"                                      // 16: the second reply's
                 "Conference: 9\r\n"                              // 17
                 "To: Not Its Conference\r\n"                     // 18
                 "[1a00]\r\n"                                     // 19: past the end
                 "[zz]\r\n");                                     // 20
  // Past ten told, the rest (the second reply's section, two that name no reply) are counted.
  EXPECT_THAT(
      shown,
      ElementsAre("Config: HEADERS.DAT ON", "HEADERS.DAT line 1 ignored: outside any section",
                  "HEADERS.DAT line 4 ignored: no key and value",
                  "HEADERS.DAT line 5 ignored: no key",
                  "HEADERS.DAT line 6 ignored: longer than the format allows",
                  "HEADERS.DAT line 7 ignored: longer than the format allows",
                  "HEADERS.DAT line 8 ignored: a control character",
                  "HEADERS.DAT line 9 ignored: a conference that is no number",
                  "HEADERS.DAT line 11 ignored: not a section name",
                  "HEADERS.DAT line 13 ignored: section [80] given twice",
                  "HEADERS.DAT line 20 ignored: not a section name", "   1 Kept", kProcessingAdd,
                  "1 Added", "   1 Second", "HEADERS.DAT: 3 more ignored"));
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].hdr.ToName, "The Good Line");
  EXPECT_EQ(m[0].hdr.Subject, "Kept");
  EXPECT_EQ(m[1].hdr.ToName, "Bartholomew Fitzgerald-Jo");
}

TEST_F(RepHeadersDatTest, SectionsThatNameNoReplyAreToldOnceThePacketIsRead) {
  RepReply control = Reply("ADD");
  control.to = "JOLTO";
  const std::vector<std::string> shown = Import(
      {Reply("Kept"), control, Reply("Second")},
      "[180]\r\nTo: A Control Message's\r\n[280]\r\nConference: 9\r\nTo: Another Conference\r\n"
      "[1a00]\r\nTo: Past The End\r\n[200]\r\nTo: A Text Block's\r\n[100]\r\nTo: Another's\r\n");
  EXPECT_THAT(shown,
              ElementsAre("Config: HEADERS.DAT ON", "   1 Kept", kProcessingAdd, "1 Added",
                          "HEADERS.DAT section [280] ignored: its conference is not its reply's",
                          "   1 Second", "HEADERS.DAT section [100] ignored: it names no reply",
                          "HEADERS.DAT section [180] ignored: it names no reply",
                          "HEADERS.DAT section [200] ignored: it names no reply",
                          "HEADERS.DAT section [1a00] ignored: it names no reply"));
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].hdr.ToName, "Bartholomew Fitzgerald-Jo");
}

TEST_F(RepHeadersDatTest, AFileOfMoreThanAMegabyteIsIgnored) {
  std::string big = "[80]\r\nTo: " + kLongTo + "\r\n";
  big.resize(kMaxRepHeadersBytes + 1, ' ');
  EXPECT_THAT(
      Import({Reply("Kept")}, big),
      ElementsAre("Config: HEADERS.DAT ON", "HEADERS.DAT ignored: larger than 1 MB", "   1 Kept"));
  EXPECT_EQ(scratch_.Messages().at(0).hdr.ToName, "Bartholomew Fitzgerald-Jo");
  // A megabyte is still read.
  big.resize(kMaxRepHeadersBytes);
  Import({Reply("Again")}, big);
  EXPECT_EQ(scratch_.Messages().at(1).hdr.ToName, kLongTo);
}

// Where the sysop does not allow HEADERS.DAT, the file is not read and the caller's packets stay
// without it.
TEST_F(RepHeadersDatTest, WithoutTheSysopsBitTheFileIsNotRead) {
  run_.config.ConfigFlags = 0;
  EXPECT_THAT(RepMembers(run_.config), ElementsAre("HARBOR.MSG"));
  EXPECT_THAT(Import({Reply("Kept")}, "[80]\r\nTo: " + kLongTo + "\r\n"), ElementsAre("   1 Kept"));
  EXPECT_FALSE(run_.user.HeadersDat());
  EXPECT_EQ(scratch_.Messages().at(0).hdr.ToName, "Bartholomew Fitzgerald-Jo");
  run_.config.ConfigFlags = ConfigRecord::kQwkePackets | ConfigRecord::kHeadersDat;
  EXPECT_THAT(RepMembers(run_.config), ElementsAre("HARBOR.MSG", "TODOOR.EXT", "HEADERS.DAT"));
}

TEST(RepHeadersSectionNameTest, HexadecimalOffsetsInEitherCase) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"80", 0x80},
      {"1A80", 0x1a80},
      {"1a80", 0x1a80},
      {"0", 0},
      {"0080", 0x80},
      {"0x80", {}},
      {"", {}},
      {"80 ", {}},
      {"-80", {}},
      {"+80", {}},
      {"g", {}},
      {"ffffffffffffffff", ~uint64_t{0}},
      {"10000000000000000", {}},
  };
  for (auto [name, offset] : cases) EXPECT_EQ(SectionOffset(name), offset) << name;
}

}  // namespace
}  // namespace jolto
