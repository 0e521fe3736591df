// CONTROL.DAT, DOOR.ID and TOREADER.EXT as an offline reader reads them.
#include "door/packet/qwk/control_files.h"

#include <gtest/gtest.h>

#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

// Sets up a small board and one caller with known figures, has a whole packet built, and compares
// the text files left in the work directory line by line. The constructor fills the run with three
// areas: 1 has no short name, 4 has one, and 9 is not selected. A test that needs other settings
// changes the run before it builds, since the files show what the run holds at that moment. The
// last test makes creating and writing fail for each file in turn and checks the fatal message.
class ControlFilesTest : public PacketTest {
 protected:
  ControlFilesTest() {
    RaConfig& bbs = run.bbs.Config;
    bbs.BbsName = "Fern BBS";
    bbs.BbsLocation = "Fernwick";
    bbs.SysopName = "Sue Sysop";
    run.config.BbsId = "FERN";
    run.config.BbsPhone = "555-0100";
    // No news screen: its line in CONTROL.DAT must come out empty, not as ".ASC".
    run.config.NewsScreen = "";
    // Month, day, minute and second have one digit each, so that the padding to two shows.
    run.state.StartTime = {
        .year = 1992, .month = 3, .day = 7, .hour = 21, .minute = 5, .second = 9};
    RaUser& u = run.exit_info.ExitUser;
    u.City = "Townsville";
    u.DataPhone = "555-0111";
    u.HomePhone = "555-0112";
    u.ScreenLength = 24;
    u.LastDate = "02-29-92";
    u.LastTime = "18:30";
    u.TimesCalled = 42;
    u.DownloadKb = 100;
    u.Downloads = 7;
    u.UploadKb = 3;
    u.Uploads = 2;
    // More than the 60 minutes allowed below, so the minutes left come out as -15.
    u.MinutesToday = 75;
    u.TodayKb = 40;
    run.exit_info.TimeLimitMinutes = 60;
    run.exit_info.DownloadLimitKb = 1000;
    AddArea(1, "A rather long area name");
    AddArea(4, "Local chatter");
    run.config.Area(4).ShortName = "LOCAL";
    AddArea(9, "Ninth area of the system");
    // Left out of the caller's selection, yet still a conference of CONTROL.DAT.
    run.state.AreaSelected[9] = false;
  }
};

TEST_F(ControlFilesTest, EveryLineInOrder) {
  Build();
  // Indexes 0 to 12 are the fixed head, 13 to 18 three pairs of number and name, and 19 on the
  // rest. The byte figures are kilobytes times 1024: 1000 allowed gives 1024000, 40 used today
  // gives 40960, and the 960 left give 983040.
  std::vector<std::string> expected = {"Fern BBS",
                                       "Fernwick",
                                       "555-0100",
                                       "Sue Sysop, Sysop",
                                       "42,FERN",
                                       "03-07-1992,21:05:09",
                                       "JOHN SMITH",
                                       "",
                                       "0",
                                       "0",
                                       "3",
                                       "0",
                                       "Default",
                                       "1",
                                       "A rather lon",
                                       "4",
                                       "LOCAL",
                                       "9",
                                       "Ninth area o",
                                       "WELCOME.ASC",
                                       "",
                                       "GOODBYE.ASC",
                                       "0",
                                       "24",
                                       "JOHN SMITH",
                                       "John Smith",
                                       "Townsville",
                                       "555-0111",
                                       "555-0112",
                                       "100",
                                       "99-99-99",
                                       "02-29-92",
                                       "18:30",
                                       "42",
                                       "0",
                                       "102400",
                                       "7",
                                       "3072",
                                       "2",
                                       "60",
                                       "-15",
                                       "75",
                                       "1024000",
                                       "983040",
                                       "40960",
                                       "21:05",
                                       "03-07-92",
                                       "Fern BBS"};
  EXPECT_EQ(ReadLines(Work("CONTROL.DAT")), expected);
}

TEST_F(ControlFilesTest, CenturyAndAnsiScreenNames) {
  // 2005 leaves 05, which is under 80 and so takes the century 20.
  run.state.StartTime.year = 2005;
  SetAnsi(true);
  Build();
  std::vector<std::string> lines = ReadLines(Work("CONTROL.DAT"));
  EXPECT_EQ(lines[5], "03-07-2005,21:05:09");
  EXPECT_EQ(lines[19], "WELCOME.ANS");
  EXPECT_EQ(lines[21], "GOODBYE.ANS");
  // The short date stands last but one, ahead of the BBS name, and keeps its two-digit year.
  EXPECT_EQ(lines[lines.size() - 2], "03-07-05");
}

TEST_F(ControlFilesTest, ConferenceListNamesEveryAreaThePacketHoldsMailFrom) {
  // Area 7 is not the caller's to read; the personal scan still brings his mail from it, and
  // a reader shows it only when CONTROL.DAT names the conference.
  run.areas.Area(7).AreaName = "Sysop only";
  run.user.SetScanAllAreas(true);
  // The list is otherwise 1, 4 and 9; this message to the caller is what brings 7 in.
  base.Add({.area = 7, .to = "John Smith"});
  Build();
  std::vector<std::string> lines = ReadLines(Work("CONTROL.DAT"));
  EXPECT_EQ(lines[10], "4");
  // Eight entries from index 13 are four pairs, with 7 between 4 and 9 in order of area number.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.begin() + 21),
            (std::vector<std::string>{"1", "A rather lon", "4", "LOCAL", "7", "Sysop only", "9",
                                      "Ninth area o"}));
  EXPECT_EQ(Packet().messages[0].area, 7);
}

TEST_F(ControlFilesTest, AnExtendedPacketNamesItsConferencesInFullAndDescribesEach) {
  run.config.ConfigFlags = ConfigRecord::kQwkePackets;
  run.user.SetQwkePackets(true);
  // 1: selected, local, both kinds. 4: forced by the sysop, echomail, public only, read-only.
  // 9: not selected, netmail, private only. 7: no conference of the caller's, but mail for him
  // came from it.
  run.config.Area(4).Availability = ChoiceMode::kYes;
  run.areas.Area(4).AreaType = kEchomailArea;
  run.areas.Area(4).MessageKinds = kPublicOnly;
  run.areas.Area(9).AreaType = kNetmailArea;
  run.areas.Area(9).MessageKinds = kPrivateOnly;
  // Areas 4 and 7 stay unwritable, which gives them the R.
  for (int area : {1, 9}) run.state.AreaWritable[area] = true;
  run.areas.Area(7).AreaName = "Sysop only";
  run.user.SetScanAllAreas(true);
  base.Add({.area = 7, .to = "John Smith"});
  Build();
  std::vector<std::string> lines = ReadLines(Work("CONTROL.DAT"));
  EXPECT_EQ(lines[10], "4");
  // The full names, the sysop's short name too giving way to the BBS's own.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.begin() + 21),
            (std::vector<std::string>{"1", "A rather long area name", "4", "Local chatter", "7",
                                      "Sysop only", "9", "Ninth area of the system"}));
  // Four pairs fill indexes 13 to 20, so the welcome screen moves from 19 to 21.
  EXPECT_EQ(lines[21], "WELCOME.ASC") << "the rest of the file as in a plain packet";
  // Area 7 has no a, since the caller has not selected it; its X and L come from a kind and a type
  // of 0, which the test leaves untouched.
  EXPECT_EQ(ReadLines(Work("TOREADER.EXT")),
            (std::vector<std::string>{"AREA 1 aXL", "AREA 4 aOREF", "AREA 7 XRL", "AREA 9 PN"}));
  // The sysop's forced area is still marked so when the caller cannot have it.
  run.state.AreaSelected[4] = false;
  Build();
  // F is read from the configuration and a from the caller's selection, so only the a goes. Index
  // 1 is area 4, after area 1.
  EXPECT_EQ(ReadLines(Work("TOREADER.EXT"))[1], "AREA 4 OREF");
}

TEST_F(ControlFilesTest, DoorId) {
  Build();
  EXPECT_EQ(ReadLines(Work("DOOR.ID")),
            (std::vector<std::string>{
                "DOOR = Jolto", "VERSION = 1.01", "SYSTEM = Remote Access", "CONTROLNAME = JOLTO",
                "CONTROLTYPE = ADD", "CONTROLTYPE = DROP", "CONTROLTYPE = RESET",
                "CONTROLTYPE = BLTS", "CONTROLTYPE = FILES", "CONTROLTYPE = NEWS"}));
}

TEST_F(ControlFilesTest, WriteFailuresAreFatal) {
  OpenBase();
  // The number before each text goes with the failure put in: 5 for a create, 101 for a write. The
  // texts must match letter for letter, as the create and write messages spell the file's name
  // differently.
  const struct {
    FileOp op;
    const char* file;
    const char* message;
  } cases[] = {
      {FileOp::kCreate, "CONTROL.DAT", "5: Error rewriting CONTROL.DAT"},
      {FileOp::kWrite, "CONTROL.DAT", "101: Error writing Control.Dat"},
      {FileOp::kCreate, "DOOR.ID", "5: Error rewriting DOOR.ID"},
      {FileOp::kWrite, "DOOR.ID", "101: Error writing Door.Id"},
      {FileOp::kCreate, "TOREADER.EXT", "5: Error rewriting TOREADER.EXT"},
      {FileOp::kWrite, "TOREADER.EXT", "101: Error writing Toreader.Ext"},
  };
  // TOREADER.EXT belongs to extended packets, so they are switched on for its two cases.
  run.config.ConfigFlags = ConfigRecord::kQwkePackets;
  run.user.SetQwkePackets(true);
  for (const auto& c : cases) {
    // Drops the fault of the case before, so that each round fails one operation on one file.
    env.ClearFaults();
    env.Fail(c.op, c.file, c.op == FileOp::kWrite ? kDosWriteFailure : kDosAccessDenied);
    EXPECT_EQ(FatalText([&] { BuildPacket(run.Input()); }), c.message);
  }
}

}  // namespace
}  // namespace jolto::testing
