// Message ids of HEADERS.DAT: this BBS's written and read back, every other text naming none.
#include "door/qwk/headers_format.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

// Checks that ids are written in the expected form and that only an id of this BBS gives its
// number back. The table changes one part at a time: letter case, BBS id, brackets, limits,
// leading zeros, signs and missing parts.
TEST(HeadersFormatTest, MessageIdsOfThisBbs) {
  const auto id_of = [](uint16_t number, int area, std::string_view bbs_id) {
    return "<" + std::to_string(number) + MessageIdAfterNumber(area, bbs_id);
  };
  EXPECT_EQ(id_of(1001, 7, "HARBOR"), "<1001.7@HARBOR>");
  EXPECT_EQ(id_of(65535, 200, "X"), "<65535.200@X>");

  // 32767 and 200 are the highest number and area accepted; 32768 and 201 fall just outside. The
  // id with "6592A1C0" fails at its first part, which is longer than five characters.
  const std::pair<const char*, uint32_t> cases[] = {
      {"<1001.7@HARBOR>", 1001},
      {"<1001.7@harbor>", 1001},
      {"<32767.200@HARBOR>", 32767},
      {"<1001.7@OTHER>", 0},
      {"<1001.7@HARBORX>", 0},
      {"1001.7@HARBOR", 0},
      {"<1001.7@HARBOR> ", 0},
      {"<32768.1@HARBOR>", 0},
      {"<1.201@HARBOR>", 0},
      {"<0.1@HARBOR>", 0},
      {"<1.0@HARBOR>", 0},
      {"<01.1@HARBOR>", 0},
      {"<+1.1@HARBOR>", 0},
      {"<1.@HARBOR>", 0},
      {"<.1@HARBOR>", 0},
      {"<1@HARBOR>", 0},
      {"<1.1.1@HARBOR>", 0},
      {"<6592A1C0.1001.general@test.bbs>", 0},
      {"<>", 0},
      {"", 0},
  };
  for (auto [id, number] : cases) EXPECT_EQ(OwnMessageNumber(id, "HARBOR"), number) << id;
}

}  // namespace
}  // namespace jolto
