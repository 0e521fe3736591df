// Area tags: made from the names, unique, and found again without regard to case.
#include "common/area_tags.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

TEST(AreaTagsTest, EachExistingAreaHasOneTagMadeFromItsNames) {
  ConfigRecord config;
  MessageAreas areas;
  struct Case {
    int area;
    const char* name;
    const char* short_name;
    const char* tag;
  } cases[] = {
      {1, "General Chit-Chat", "", "GENERAL_CHIT-CHAT"},
      {2, "  Sysop's corner!  ", "", "SYSOP_S_CORNER"},
      {3, "Anything", "sci.fi", "SCI_FI"},
      // Cut to 20 characters, and no '_' left at the cut.
      {4, "The quite long name of an area", "", "THE_QUITE_LONG_NAME"},
      // Taken by area 1: the number stands in; so it does for a name of digits or of nothing
      // a tag can hold.
      {5, "general chit chat", "GENERAL CHIT-CHAT", "5"},
      {6, "1992", "", "6"},
      {7, "\xA0\xA1\xA2", "", "7"},
  };
  for (const Case& c : cases) {
    areas.Area(c.area).AreaName = c.name;
    config.Area(c.area).ShortName = c.short_name;
  }
  const AreaTags tags(config, areas);
  for (const Case& c : cases) {
    EXPECT_EQ(tags.Tag(c.area), c.tag) << c.name;
    EXPECT_EQ(tags.AreaOf(c.tag), c.area) << c.tag;
  }
  EXPECT_EQ(tags.Tag(8), "") << "no such area";
  EXPECT_EQ(tags.AreaOf("sci_fi"), 3) << "letter case aside";
  EXPECT_EQ(tags.AreaOf(""), 0);
  EXPECT_EQ(tags.AreaOf("NOWHERE"), 0);
  EXPECT_EQ(tags.AreaOf("8"), 0) << "a number counts only as a tag some area has";
}

}  // namespace
}  // namespace jolto
