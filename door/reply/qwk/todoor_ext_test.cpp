// An extended reader's TODOOR.EXT in the reply packet: the areas it adds and drops, what turns it
// on, and the lines that must change nothing.
#include "door/reply/qwk/todoor_ext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/testing/temp_dir.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::ElementsAre;

class ToDoorExtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n : {3, 5, 12}) scratch_.AddArea(n, "Area", kLocalArea);
    run_.config.ConfigFlags = ConfigRecord::kQwkePackets;
    run_.user.ActiveAreas.Set(5, true);
    run_.state.AreaSelected[5] = true;
  }

  // Imports a reply packet of the given replies and TODOOR.EXT; returns the lines shown.
  std::vector<std::string> Import(const std::string& reader_areas,
                                  const std::vector<RepReply>& replies = {}) {
    RepWriter w;
    for (const RepReply& r : replies) w.Add(r);
    scratch_.console().shown.clear();
    scratch_.ProcessAll(w.bytes(), reader_areas);
    return scratch_.console().Lines();
  }

  // Which of the areas 1..200 are in the caller's list, and which this run packs.
  std::vector<int> Active() const {
    std::vector<int> out;
    for (int n = 1; n <= 200; ++n) {
      if (run_.user.ActiveAreas.Contains(n)) out.push_back(n);
    }
    return out;
  }
  std::vector<int> Selected() const {
    std::vector<int> out;
    for (int n = 1; n <= 200; ++n) {
      if (run_.state.AreaSelected[n]) out.push_back(n);
    }
    return out;
  }

  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
  ReplyRun& run_ = scratch_.run();
};

TEST_F(ToDoorExtTest, AddsAndDropsAreasAndTurnsExtendedPacketsOn) {
  RepReply reply;
  reply.subject = "SHORT";
  reply.text = RepText({"Subject: the whole subject of this reply, past 25", "", "Hi"});
  EXPECT_THAT(Import("AREA 3 a\r\nAREA 5 D\nAREA 12 pg", {reply}),
              ElementsAre("Config: QWKE ON", "3 Added", "5 Dropped", "12 Added",
                          "   1 The Whole Subject Of This Reply, Past 25"));
  EXPECT_TRUE(run_.user.QwkePackets());
  EXPECT_THAT(Active(), ElementsAre(3, 12));
  EXPECT_THAT(Selected(), ElementsAre(3, 12));
  // Already on, it is not said again; an empty file changes nothing else.
  EXPECT_THAT(Import(""), ElementsAre());
  EXPECT_TRUE(run_.user.QwkePackets());
}

TEST_F(ToDoorExtTest, ASysopWhoDoesNotAllowExtendedPacketsHasItIgnored) {
  run_.config.ConfigFlags = 0;
  RepReply reply;
  reply.subject = "SHORT";
  reply.text = RepText({"Subject: the whole subject of this reply, past 25", "", "Hi"});
  EXPECT_THAT(Import("AREA 3 a\r\nAREA 5 D\r\n", {reply}), ElementsAre("   1 Short"));
  EXPECT_FALSE(run_.user.QwkePackets());
  EXPECT_THAT(Active(), ElementsAre(5));
  EXPECT_THAT(Selected(), ElementsAre(5));
  EXPECT_EQ(scratch_.Messages()[0].text,
            "Subject: the whole subject of this reply, past 25\r\rHi\r");
}

TEST_F(ToDoorExtTest, LinesThatAreNotAreaChangesChangeNothing) {
  const std::string lines[] = {
      std::string(300, 'x') + " AREA 3 a",  // the rest of a long line is no line of its own
      "AREA 3 " + std::string(300, 'a'),
      std::string("AREA 3 a\0", 9),
      "AREA\x01 3 a",
      "AREA 3 a\x1b[2J",
      std::string("\xff\xfe\x00\x01", 4),
      "area 3 a",
      "ADD 3 a",
      "AREA 0 a",
      "AREA 201 a",
      "AREA 65539 a",
      "AREA -3 a",
      "AREA +3 a",
      "AREA 0003 a",
      "AREA 3x a",
      "AREA 3",
      "AREA 3 a more",
      "AREA 3 aD",
      "AREA 3 A",
      "AREA 5 d",
      "AREA 5 X",
      "",
      "   ",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  file += "AREA 12 g\r\n";  // a good line after them is still read
  EXPECT_THAT(Import(file), ElementsAre("Config: QWKE ON", "12 Added"));
  EXPECT_THAT(Active(), ElementsAre(5, 12));
  EXPECT_THAT(Selected(), ElementsAre(5, 12));
}

TEST_F(ToDoorExtTest, AreasTheCallerMayNotHaveStayAsTheyWere) {
  // Area 7 is not his to read; area 3 the sysop packs for everyone, so dropping it leaves it in
  // the packet; area 9 does not exist. The caller's own list records what he asked for, as the
  // ADD and DROP control messages do.
  run_.state.AreaAvailable[3] = true;
  run_.config.Area(3).Availability = ChoiceMode::kYes;
  run_.state.AreaSelected[3] = true;
  run_.areas.Area(7).AreaName = "Sysops";
  Import("AREA 7 a\r\nAREA 3 D\r\nAREA 9 a\r\n");
  EXPECT_THAT(Selected(), ElementsAre(3, 5));
  EXPECT_THAT(Active(), ElementsAre(5, 7, 9));
}

}  // namespace
}  // namespace jolto
