// The tests' reader of MESSAGES.DAT on a damaged packet: a block count that is no message's is
// one failure, never a read outside the file or a loop without end.
#include "common/testing/qwk_reader.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

namespace jolto::testing {
namespace {

// The packet's header block, then one message header whose block field says count, then
// text_blocks blocks of text.
std::vector<uint8_t> PacketClaiming(const char* count, size_t text_blocks) {
  std::vector<uint8_t> dat((2 + text_blocks) * 128, ' ');
  uint8_t* h = &dat[128];
  h[0] = ' ';
  std::memcpy(h + 116, count, std::strlen(count));
  h[122] = 0xE1;
  h[123] = 1;
  h[124] = 0;
  for (size_t b = 0; b < text_blocks; ++b) dat[(2 + b) * 128] = 0xE3;
  return dat;
}

TEST(QwkReaderTest, ABlockCountThatIsNoMessagesIsOneFailure) {
  const struct {
    const char* what;
    const char* count;
  } cases[] = {{"past the end of the file", "9     "}, {"none at all", "0     "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> dat = PacketClaiming(c.count, 1);
    ReadPacket p;
    EXPECT_NONFATAL_FAILURE(p = ReadMessagesDat(dat), "claims");
    EXPECT_TRUE(p.messages.empty());
  }
  ReadPacket whole = ReadMessagesDat(PacketClaiming("2     ", 1));
  ASSERT_EQ(whole.messages.size(), 1u);
  EXPECT_EQ(whole.messages[0].lines, std::vector<std::string>{""});
}

}  // namespace
}  // namespace jolto::testing
