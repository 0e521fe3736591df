// Replies addressed to the door: subject commands, CONFIG lists, and what they change.
#include "door/reply/control_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/temp_dir.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::ElementsAre;

// Runs control messages through the whole reply import and checks the lines shown and the records
// changed. Send builds a packet of one reply, processes it and returns the console lines, while
// the tests read and preset user, state and config through run_. That state lasts from one Send to
// the next within a test, so later steps build on earlier ones. Two tests build their packets
// themselves, because they need raw text or a second reply.
class ControlMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {3, 5, 12}) scratch_.AddArea(n, "Area", kLocalArea);
    run_.state.StartHighMsg = 1000;
    run_.config.MaxMsgsPerConf = 200;
    run_.user.MaxMsgsPerConf = 200;
  }

  // Processes one control message; returns the lines shown.
  std::vector<std::string> Send(const std::string& subject, const std::string& area = "12",
                                std::vector<std::string> lines = {},
                                const std::string& to = "QMAIL") {
    RepReply r;
    r.to = to;
    r.subject = subject;
    r.area = area;
    r.text = RepText(lines);
    RepWriter w;
    w.Add(r);
    // Cleared so that the lines returned belong to this message alone.
    scratch_.console().shown.clear();
    // Process returns the number of replies posted, and a control message is never one of them.
    EXPECT_EQ(scratch_.Process(w.bytes()), 0);
    EXPECT_TRUE(scratch_.Messages().empty());
    return scratch_.console().Lines();
  }

  static std::string Processing(const std::string& subject) {
    // The request line shows the subject as its blank-padded field of 25. A longer subject must
    // not be passed: the unsigned difference would wrap to a huge length.
    return "Processing request " + subject + std::string(25 - subject.size(), ' ');
  }

  // Declared before scratch_, which is built from its path and must be destroyed before it.
  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
  ReplyRun& run_ = scratch_.run();
};

TEST_F(ControlMessageTest, AddAndDropTheHeadersArea) {
  // The addressee matches in any case and with blanks around it.
  EXPECT_THAT(Send("ADD", "12", {}, " qmail  "), ElementsAre(Processing("ADD"), "12 Added"));
  EXPECT_TRUE(run_.user.ActiveAreas.Contains(12));
  EXPECT_TRUE(run_.state.AreaSelected[12]);

  // The command is matched in upper case but echoed as it was typed.
  EXPECT_THAT(Send("drop", "12", {}, "JOLTO"), ElementsAre(Processing("drop"), "12 Dropped"));
  EXPECT_FALSE(run_.user.ActiveAreas.Contains(12));
  EXPECT_FALSE(run_.state.AreaSelected[12]);

  // An area the configuration always packs stays selected.
  run_.config.Area(12).Availability = ChoiceMode::kYes;
  // Set by hand, since the DROP above cleared it; DropArea then leaves it alone because the mode
  // is no longer kAsk.
  run_.state.AreaSelected[12] = true;
  Send("DROP", "12", {}, "RAMAIL");
  EXPECT_TRUE(run_.state.AreaSelected[12]);

  // Just outside 1..200 on both sides, and negative: only the request line appears, with no
  // "Added".
  for (const char* area : {"0", "201", "-1"}) {
    EXPECT_THAT(Send("ADD", area, {}, "TOMCAT"), ElementsAre(Processing("ADD"))) << area;
  }
  EXPECT_FALSE(run_.user.ActiveAreas.Contains(12));
}

TEST_F(ControlMessageTest, PointersFromTheSubject) {
  struct Case {
    std::string subject;
    uint16_t high;
    uint16_t base, next;
  };
  // Each case gives the subject, the highest message at start-up and the two pointers expected. 77
  // and 88 are the presets, so they mean "unchanged"; a bare RESET moves only the first.
  const Case cases[] = {
      {"RESET 0", 1000, 0, 0},       {"RESET -50", 1000, 950, 950},
      {"RESET -50", 30, 0, 0},       {"RESET 32766", 1000, 32766, 32766},
      {"RESET 32767", 1000, 77, 88}, {"RESET x", 1000, 77, 88},
      {"RESET", 1000, 1000, 88},     {"ADD 40", 1000, 40, 40},
  };
  for (const Case& c : cases) {
    run_.state.StartHighMsg = c.high;
    // Two different presets, neither of them a result of any case, show for each pointer whether
    // it was written.
    run_.state.LastReadBase[5] = 77;
    run_.state.LastReadNext[5] = 88;
    Send(c.subject, "5");
    EXPECT_EQ(run_.state.LastReadBase[5], c.base) << c.subject << " " << c.high;
    EXPECT_EQ(run_.state.LastReadNext[5], c.next) << c.subject << " " << c.high;
  }
  EXPECT_THAT(Send("RESET", "5"), ElementsAre(Processing("RESET"), "5 Reset"));
}

TEST_F(ControlMessageTest, Switches) {
  struct Case {
    std::string subject;
    std::string shown;  // empty: nothing but the request line
    bool UserRecord::*field;
    bool value;
  };
  const Case cases[] = {
      {"BLTS on", "Config: Bulletins ON", &UserRecord::WantBulletins, true},
      {"BLTS OFF", "Config: Bulletins OFF", &UserRecord::WantBulletins, false},
      {"FILES ON", "Config: New Files ON", &UserRecord::WantNewFiles, true},
      {"Files off", "Config: New Files OFF", &UserRecord::WantNewFiles, false},
      {"WELCOME ON", "Config: Screens ON", &UserRecord::WantScreens, true},
      {"GOODBYE OFF", "Config: Screens OFF", &UserRecord::WantScreens, false},
  };
  for (const Case& c : cases) {
    // Starts from the opposite value, so the check passes only if the command really wrote the
    // field.
    run_.user.*c.field = !c.value;
    EXPECT_THAT(Send(c.subject), ElementsAre(Processing(c.subject), c.shown));
    EXPECT_EQ(run_.user.*c.field, c.value) << c.subject;
    // Any other second word, or none, changes nothing.
    std::string first = c.subject.substr(0, c.subject.find(' '));
    // Runs after the switch has taken effect, so the field must still hold the value just set.
    for (const std::string& other : {first + " MAYBE", first}) {
      EXPECT_THAT(Send(other), ElementsAre(Processing(other)));
      EXPECT_EQ(run_.user.*c.field, c.value) << other;
    }
  }
  // The line shows the header's own empty subject, not the "Blank Subject" used for matching.
  EXPECT_THAT(Send(""), ElementsAre(Processing("")));
}

TEST_F(ControlMessageTest, ExtendedPacketsOnAndOffWhereTheSysopAllowsThem) {
  run_.user.UserFlags = 0xF7;  // every other bit, which the switch leaves alone
  EXPECT_THAT(Send("QWKE ON"),
              ElementsAre(Processing("QWKE ON"), "Sysop does not allow changing this option"));
  EXPECT_EQ(run_.user.UserFlags, 0xF7);

  // From here on the sysop allows the switch, so the same command now sets the missing bit: 0xF7
  // becomes 0xFF, and OFF brings back 0xF7.
  run_.config.ConfigFlags = ConfigRecord::kQwkePackets;
  EXPECT_THAT(Send("qwke on"), ElementsAre(Processing("qwke on"), "Config: QWKE ON"));
  EXPECT_EQ(run_.user.UserFlags, 0xFF);
  EXPECT_THAT(Send("QWKE MAYBE"), ElementsAre(Processing("QWKE MAYBE")));
  EXPECT_EQ(run_.user.UserFlags, 0xFF);
  EXPECT_THAT(Send("QWKE OFF"), ElementsAre(Processing("QWKE OFF"), "Config: QWKE OFF"));
  EXPECT_EQ(run_.user.UserFlags, 0xF7);
}

TEST_F(ControlMessageTest, ConfigMessageLines) {
  run_.config.Protocols[4].Active = true;  // slot 5, letter Z
  run_.config.PackerActive[1] = true;      // ZIP
  // A preset that the incomplete RESET 12 below must leave standing.
  run_.state.LastReadNext[12] = 7;
  // The header's area is 0, which no single command would accept; a CONFIG message takes its areas
  // from its lines.
  std::vector<std::string> shown =
      Send("CONFIG", "0",
           {"ADD 3", "", "MAXNUMBER 50", "MAXNUMBER 200", "PROTOCOL zmodem", "PACKER zip",
            "PACKER dwc", "RESET 5 -10", "RESET 12", "DROP 3x"});
  // Each line is echoed before it is carried out, so refused ones show up as well.
  EXPECT_THAT(shown, ElementsAre(Processing("CONFIG"), "Config Command: ADD 3",
                                 "Config Command: Blank Line", "Config Command: MAXNUMBER 50",
                                 "Config Command: MAXNUMBER 200", "Config Command: PROTOCOL zmodem",
                                 "Config Command: PACKER zip", "Config Command: PACKER dwc",
                                 "Config Command: RESET 5 -10", "Config Command: RESET 12",
                                 "Config Command: DROP 3x"));
  // Still active although DROP 3x came last: "3x" is not a number, so it names no area.
  EXPECT_TRUE(run_.user.ActiveAreas.Contains(3));
  // MAXNUMBER 200 equals the configured maximum and is refused, which leaves the 50 set before it.
  EXPECT_EQ(run_.user.MaxMsgsPerConf, 50);
  EXPECT_EQ(run_.user.ProtocolChar, 'Z');
  // From "zip"; "dwc" asks for a packer that is not active and changes nothing.
  EXPECT_EQ(run_.user.PackerChar, 'Z');
  // 1000 less 10, counted back from the StartHighMsg of SetUp.
  EXPECT_EQ(run_.state.LastReadBase[5], 990);
  // RESET 12 lacks the pointer word that a CONFIG line needs.
  EXPECT_EQ(run_.state.LastReadNext[12], 7);
}

TEST_F(ControlMessageTest, ConfigLinesEndAtCarriageReturnsToo) {
  RepReply r;
  r.to = "MARKMAIL";
  r.subject = "config";
  // Three line ends: carriage return, 0x14 and 0xE3. The literal is split after \x14 because the D
  // of DROP would otherwise be read as another hex digit of the escape.
  r.text =
      "ADD 3\rADD 5\x14"
      "DROP 12\xE3";
  RepWriter w;
  w.Add(r);
  // Active beforehand, so that the DROP on the last line has something to change.
  run_.user.ActiveAreas.Set(12, true);
  scratch_.Process(w.bytes());
  EXPECT_TRUE(run_.user.ActiveAreas.Contains(3));
  EXPECT_TRUE(run_.user.ActiveAreas.Contains(5));
  EXPECT_FALSE(run_.user.ActiveAreas.Contains(12));
}

TEST_F(ControlMessageTest, ALongCommandConsumesOnlyItsHeader) {
  RepReply control;
  control.to = "QWIKMAIL";
  control.subject = "BLTS ON";
  // Claims many more blocks than follow. Were the count believed, skipping the message would also
  // swallow the reply behind it.
  control.block_count = "15";
  control.text = std::string(128, 'x');  // one block that is read as the next reply
  RepReply next;
  next.to = "SOMEONE";
  next.text = RepText({"Hello"});
  RepWriter w;
  w.Add(control);
  w.Add(next);
  // Only the reply to SOMEONE is posted. The block of x's is tried as a header and rejected, and
  // the search goes on to the next good one.
  EXPECT_EQ(scratch_.Process(w.bytes()), 1);
  EXPECT_THAT(scratch_.console().Lines(),
              ElementsAre(Processing("BLTS ON"), "Config: Bulletins ON",
                          "Grunged message block searching for next good message", "   1 Hello"));
  EXPECT_TRUE(run_.user.WantBulletins);
}

}  // namespace
}  // namespace jolto
