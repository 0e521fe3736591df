// The file areas' description lists and file bytes.
#include "tools/mkbbs/file_areas.h"

#include <gtest/gtest.h>

namespace jolto::mkbbs {
namespace {

TEST(FileAreasTest, EveryFileHasALineKeyedByItsName) {
  for (const SampleFileArea& area : MakeSampleSystem(1).file_areas) {
    const std::string list = FilesBbsText(area);
    for (const SampleFile& f : area.files) {
      // The new-files list matches the first word of a line against the file name.
      const size_t at = list.find("\r\n" + f.name + " ");
      ASSERT_NE(at, std::string::npos) << f.name;
      const size_t end = list.find("\r\n", at + 2);
      EXPECT_NE(list.substr(at, end - at).find(f.description), std::string::npos) << f.name;
    }
  }
}

TEST(FileAreasTest, FileBytesHaveTheListedSizeAndFollowTheSeed) {
  const SampleFile file{"TEST.ZIP", 1000, ""};
  EXPECT_EQ(SampleFileBytes(file, 1).size(), 1000u);
  EXPECT_EQ(SampleFileBytes(file, 1), SampleFileBytes(file, 1));
  EXPECT_NE(SampleFileBytes(file, 1), SampleFileBytes(file, 2));
  EXPECT_NE(SampleFileBytes(file, 1), SampleFileBytes(SampleFile{"OTHER.ZIP", 1000, ""}, 1));
}

}  // namespace
}  // namespace jolto::mkbbs
