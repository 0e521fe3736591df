// Screens, bulletins and the help file in the packet, by the sysop's modes, the caller's wishes
// and the caller's ANSI setting.
#include "door/packet/screens.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

// Builds whole packets from small display files and looks at which extra files land in the work
// directory. Screen writes a source file holding its own name, BuildEmpty builds without needing
// messages, and Extras lists the result. The table tests take a new work directory for each case,
// so files of an earlier case cannot count for a later one. The last test calls CopyToPacket
// directly and makes single file operations fail.
class ScreensTest : public PacketTest {
 protected:
  void Screen(const std::string& name) {
    WriteText(run.bbs.Config.DisplayFileDir + name, "contents of " + name);
  }
  // The packet is built even without messages, so the extras come along.
  void BuildEmpty() {
    run.user.SetRecvEmptyPackets(true);
    Build();
  }
  std::vector<std::string> Extras() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(run.state.WorkDir)) {
      std::string name = e.path().filename().string();
      // These three belong to the QWK packet itself; what remains came from the copying under
      // test.
      if (name != "MESSAGES.DAT" && name != "CONTROL.DAT" && name != "DOOR.ID") {
        names.push_back(name);
      }
    }
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ScreensTest, ScreensByModeAndWish) {
  Screen("WELCOME.ASC");
  Screen("NEWS.ASC");
  Screen("GOODBYE.ANS");
  // kYes copies against the caller's wish and kNo refuses in spite of it; only kAsk follows it.
  // GOODBYE exists as .ANS alone, so it appears just in the case with ANSI on.
  const struct {
    ChoiceMode mode;
    bool wants;
    bool ansi;
    std::vector<std::string> copied;
  } cases[] = {
      {ChoiceMode::kYes, false, false, {"NEWS.ASC", "WELCOME.ASC"}},
      {ChoiceMode::kNo, true, false, {}},
      {ChoiceMode::kAsk, false, false, {}},
      {ChoiceMode::kAsk, true, true, {"GOODBYE.ANS", "NEWS.ASC", "WELCOME.ASC"}},
  };
  for (const auto& c : cases) {
    TempDir work;
    run.state.WorkDir = work.path();
    run.config.ScreensMode = c.mode;
    run.user.WantScreens = c.wants;
    SetAnsi(c.ansi);
    BuildEmpty();
    EXPECT_EQ(Extras(), c.copied) << static_cast<int>(c.mode) << c.wants << c.ansi;
    run.base->CloseMessageBase();
  }
  // The source is still in the display directory with its text: screens are copied, not moved.
  EXPECT_EQ(ReadText(run.bbs.Config.DisplayFileDir + "NEWS.ASC"), "contents of NEWS.ASC");
}

TEST_F(ScreensTest, AnsiCallerGetsThePlainNewsWhileControlDatNamesTheAnsiOne) {
  Screen("NEWS.ASC");
  run.config.ScreensMode = ChoiceMode::kYes;
  SetAnsi(true);
  BuildEmpty();
  EXPECT_EQ(Extras(), (std::vector<std::string>{"NEWS.ASC"}));
  EXPECT_EQ(ReadText(Work("NEWS.ASC")), "contents of NEWS.ASC");
  // Index 14 is the fifteenth line of CONTROL.DAT. It names NEWS.ANS although only NEWS.ASC exists
  // and was copied, so that line does not follow the file found.
  EXPECT_EQ(ReadLines(Work("CONTROL.DAT"))[14], "NEWS.ANS");
}

TEST_F(ScreensTest, BulletinsNumberedBySlotAndTheHelpFile) {
  for (const char* b : {"B1.ASC", "B2.ASC", "B4.ASC", "B10.ASC"}) Screen(b);
  Screen("JOLTO.HLP");
  // Slots 3 and 5 give nothing, one being empty and the other naming a file that does not exist;
  // B4 and B10 must keep the numbers 4 and 10.
  run.config.Bulletins = {"B1", "B2", "", "B4", "MISSING", "", "", "", "", "B10"};
  // The expected names are in text order, which puts BLT-0.10 before BLT-0.2. The third case shows
  // the help file going out without bulletins, the last that kNo holds back both.
  const struct {
    ChoiceMode mode;
    bool wants;
    bool help;
    std::vector<std::string> copied;
  } cases[] = {
      {ChoiceMode::kYes, false, false, {"BLT-0.1", "BLT-0.10", "BLT-0.2", "BLT-0.4"}},
      {ChoiceMode::kYes, false, true, {"BLT-0.1", "BLT-0.10", "BLT-0.2", "BLT-0.4", "BLT-0.42"}},
      {ChoiceMode::kAsk, false, true, {"BLT-0.42"}},
      {ChoiceMode::kNo, true, true, {}},
  };
  for (const auto& c : cases) {
    TempDir work;
    run.state.WorkDir = work.path();
    run.config.BulletinsMode = c.mode;
    run.user.WantBulletins = c.wants;
    run.state.SendHelpFile = c.help;
    BuildEmpty();
    EXPECT_EQ(Extras(), c.copied) << static_cast<int>(c.mode) << c.wants << c.help;
    run.base->CloseMessageBase();
  }
  EXPECT_EQ(ReadText(run.bbs.Config.DisplayFileDir + "B4.ASC"), "contents of B4.ASC");
}

TEST_F(ScreensTest, CopyProblemsAreLocalNoticesOnly) {
  std::string big(1500, 'z');
  WriteText(run.bbs.Config.DisplayFileDir + "BIG.ASC", big);
  CopyToPacket(run.host, run.bbs.Config.DisplayFileDir + "BIG.ASC", run.state.WorkDir, "BIG.ASC");
  EXPECT_EQ(ReadText(Work("BIG.ASC")), big) << "copied in pieces";

  CopyToPacket(run.host, run.bbs.Config.DisplayFileDir + "ABSENT.ASC", run.state.WorkDir, "X");
  EXPECT_TRUE(console.notices.empty()) << "a missing source is skipped silently";

  // Each failure is tied to a target name of its own, so the refused create of COPY.ASC does not
  // touch the copy to COPY2.ASC.
  env.Fail(FileOp::kCreate, "COPY.ASC", kDosAccessDenied);
  CopyToPacket(run.host, run.bbs.Config.DisplayFileDir + "BIG.ASC", run.state.WorkDir, "COPY.ASC");
  env.Fail(FileOp::kWrite, "COPY2.ASC", kDosWriteFailure);
  CopyToPacket(run.host, run.bbs.Config.DisplayFileDir + "BIG.ASC", run.state.WorkDir, "COPY2.ASC");
  // The whole list is compared: one notice for each failure, in order, and no closing notice after
  // the failed write.
  EXPECT_EQ(console.notices, (std::vector<std::string>{"Error opening screen copy file",
                                                       "Error copying screen file"}));
}

}  // namespace
}  // namespace jolto::testing
