// Index files of a built packet: which files exist and where their entries point.
#include "door/packet/qwk/qwk_index.h"

#include <gtest/gtest.h>

#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

using IndexTest = PacketTest;

// Area 17's message sits between those of area 3, so the index of area 3 has to step over blocks
// that are not its own.
TEST_F(IndexTest, OneFilePerAreaWithMessagesPointingAtHeaderBlocks) {
  AddArea(3, "Three");
  AddArea(17, "Seventeen");
  AddArea(20, "Empty");
  base.Add({.area = 3});
  base.Add({.area = 17, .text = std::string(300, 'x') + "\r"});  // four text blocks
  base.Add({.area = 3});
  base.Add({.area = 3});
  base.Add({.area = 3});
  Build();

  std::vector<uint8_t> three = ReadBytes(Work("003.NDX"));
  ASSERT_EQ(three.size(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(three.begin(), three.begin() + 5),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x82, 3}))
      << "the first message's header is block 2";
  ReadPacket p = Packet();
  // The expected entries come from the packet as read back, so index and messages are checked
  // against each other.
  std::vector<ReadNdxEntry> expected3, expected17;
  for (const ReadMessage& m : p.messages) {
    (m.area == 3 ? expected3 : expected17).push_back({m.header_block, m.area});
  }
  EXPECT_EQ(ReadNdx(three), expected3);
  EXPECT_EQ(ReadNdx(ReadBytes(Work("017.NDX"))), expected17);
  EXPECT_EQ(expected17, (std::vector<ReadNdxEntry>{{4, 17}}));
  // 300 characters and a line end are 301 bytes, which take 3 blocks of 128; with its header at
  // block 4, the next header is block 8.
  EXPECT_EQ(ReadNdx(three)[1].block, 4 + 4) << "the 17 message took header and 3 blocks";
  EXPECT_FALSE(InWork("020.NDX"));
  EXPECT_FALSE(InWork("PERSONAL.NDX")) << "nothing addressed to the caller";
}

// Two blocks a message after the packet's own block put the headers at 2, 4 and 6. Area 9 is not
// passed to AddArea, yet its message is in its own index and in the personal one.
TEST_F(IndexTest, PersonalIndexListsMailToTheCallerAlsoFromUnselectedAreas) {
  AddArea(1, "Selected");
  run.areas.Area(9).AreaName = "Elsewhere";
  run.user.SetScanAllAreas(true);
  base.Add({.area = 1});  // each message: header and one text block
  base.Add({.area = 1, .to = "john smith"});
  base.Add({.area = 9, .to = "John Smith"});
  Build();

  std::vector<ReadNdxEntry> personal = ReadNdx(ReadBytes(Work("PERSONAL.NDX")));
  EXPECT_EQ(personal, (std::vector<ReadNdxEntry>{{4, 1}, {6, 9}}));
  EXPECT_EQ(ReadNdx(ReadBytes(Work("009.NDX"))), (std::vector<ReadNdxEntry>{{6, 9}}));
  EXPECT_EQ(ReadNdx(ReadBytes(Work("001.NDX"))), (std::vector<ReadNdxEntry>{{2, 1}, {4, 1}}));
}

TEST_F(IndexTest, PersonalIndexAndFlagListStopAtTheirSizes) {
  for (int a = 1; a <= 3; ++a) AddArea(a, "Mail");
  base.Add({.area = 1, .to = "John Smith"});
  // Spreads the mail over three areas: i up to 199 falls in area 1, 200 to 399 in area 2 and 400
  // to 409 in area 3.
  for (int i = 1; i < 410; ++i) base.Add({.area = 1 + i / 200, .to = "John Smith", .text_of = 0});
  Build();

  EXPECT_EQ(Packet().messages.size(), 410u) << "mail beyond the lists is still exported";
  std::vector<ReadNdxEntry> personal = ReadNdx(ReadBytes(Work("PERSONAL.NDX")));
  ASSERT_EQ(personal.size(), 400u);
  // 399 messages of two blocks come before the last one listed, so its header is block 800.
  EXPECT_EQ(personal.back().block, 2 + 399 * 2);
  EXPECT_EQ(result.flag_list.size(), 200u);
  EXPECT_EQ(result.flag_list.back(), 199u);
}

TEST(AreaIndexNameTest, ThreeDigitsWithLeadingZeros) {
  EXPECT_EQ(AreaIndexName(5), "005.NDX");
  EXPECT_EQ(AreaIndexName(123), "123.NDX");
}

}  // namespace
}  // namespace jolto::testing
