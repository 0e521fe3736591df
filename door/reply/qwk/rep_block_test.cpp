// The QWK reply header block: the fields taken from it and the damaged-block test.
#include "door/reply/qwk/rep_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace jolto {
namespace {

using Block = std::array<uint8_t, kQwkBlockSize>;

// Blanks make every number field read as 0, so a test sets just the fields it is about.
Block BlankBlock() {
  Block b;
  b.fill(' ');
  return b;
}

// The closing zero is not copied, and bytes past a shorter text keep what they held. Nothing
// checks that the text fits in the block.
void Put(Block& b, size_t offset, const char* text) {
  std::memcpy(b.data() + offset, text, std::strlen(text));
}

// The offsets are written as plain numbers, not taken from the format's constants, so a constant
// changed by mistake fails here.
TEST(RepBlockTest, TakesFieldsAtTheirOffsetsAsTheyStand) {
  Block b = BlankBlock();
  Put(b, 0, "+");
  Put(b, 1, "12     ");
  Put(b, 8, "03-05-92");
  Put(b, 16, "21:07");
  Put(b, 21, "JOHN SMITH");
  Put(b, 46, "JANE DOE");
  Put(b, 71, "Re: the meeting");
  Put(b, 108, "77");
  Put(b, 116, "3");
  b[123] = 99;  // the binary area number is not read either

  RepHeader h = ReadRepHeader(b.data());
  EXPECT_TRUE(h.RepPrivate);
  EXPECT_EQ(h.RepArea, 12);
  EXPECT_EQ(h.RepDate, "03-05-92");
  EXPECT_EQ(h.RepTime, "21:07");
  EXPECT_EQ(h.RepToName, "JOHN SMITH               ");
  // The name keeps its padding: 8 characters and 17 blanks make the full 25.
  EXPECT_EQ(h.RepFromName, std::string("JANE DOE") + std::string(17, ' '));
  EXPECT_EQ(h.RepSubject.size(), 25u);
  EXPECT_EQ(h.RepSubject.substr(0, 15), "Re: the meeting");
  EXPECT_EQ(h.RepBlockCount, 3);
  EXPECT_EQ(h.RepReplyTo, 77u);
}

TEST(RepBlockTest, StatusBytesThatMeanPrivate) {
  // The counter is an int because a uint8_t would never reach 256.
  for (int c = 0; c < 256; ++c) {
    Block b = BlankBlock();
    b[0] = static_cast<uint8_t>(c);
    bool expected = c == '~' || c == '+' || c == '*' || c == '`';
    EXPECT_EQ(ReadRepHeader(b.data()).RepPrivate, expected) << c;
  }
}

TEST(RepBlockTest, NumberFields) {
  struct Case {
    const char* text;  // the 7-character area field
    int16_t value;
  };
  // 9999999 is 152 * 65536 + 38527, and 38527 as a signed 16-bit number is -27009. Blanks before a
  // number are accepted, a blank inside it is not.
  const Case cases[] = {
      {"12     ", 12},     {"  7    ", 7},   {"   7   ", 7},  {"ABC    ", 0},  {"       ", 0},
      {"1 2    ", 0},      {"12x    ", 0},   {"-5     ", -5}, {"65535  ", -1}, {"65536  ", 0},
      {"9999999", -27009}, {"250    ", 250}, {"-      ", 0},  {"+3     ", 3},
  };
  for (const Case& c : cases) {
    Block b = BlankBlock();
    Put(b, 1, c.text);
    EXPECT_EQ(ReadRepHeader(b.data()).RepArea, c.value) << c.text;
  }
  Block b = BlankBlock();
  // Each text put here fills all six characters of the field, so nothing of the one before
  // remains.
  Put(b, 116, "  15  ");
  EXPECT_EQ(ReadRepHeader(b.data()).RepBlockCount, 15);
  Put(b, 116, "one   ");
  EXPECT_EQ(ReadRepHeader(b.data()).RepBlockCount, 0);
  // Not cut to 16 bits: 65537 blocks is no reply of one block.
  Put(b, 116, "65537 ");
  EXPECT_EQ(ReadRepHeader(b.data()).RepBlockCount, 65537);

  // The message answered: blanks and zeros mean none, and so does a number no Hudson message
  // can have.
  const std::pair<const char*, uint32_t> replies[] = {
      {"        ", 0},   {"0       ", 0},     {"00000000", 0}, {"271     ", 271}, {"  271   ", 271},
      {"0271    ", 271}, {"32767   ", 32767}, {"32768   ", 0}, {"-271    ", 0},   {"27 1    ", 0},
  };
  for (auto [text, value] : replies) {
    // All the texts are eight characters wide, which lets the cases share one block. 32767 is the
    // highest number accepted; 32768 already reads as none.
    Put(b, 108, text);
    EXPECT_EQ(ReadRepHeader(b.data()).RepReplyTo, value) << text;
  }
}

TEST(RepBlockTest, HeaderTestLooksAtTheDateSeparator) {
  const std::pair<uint8_t, bool> cases[] = {{'-', true},  {'/', true},  {0xC4, true},
                                            {'.', false}, {' ', false}, {0, false}};
  for (auto [c, expected] : cases) {
    Block b = BlankBlock();
    Put(b, 8, "03-05-92");
    // Offset 10 is the third character of the date. The second dash, at 13, stays in place, so the
    // false cases show that it does not count.
    b[10] = c;
    EXPECT_EQ(IsHeaderBlock(b.data()), expected) << int{c};
  }
}

}  // namespace
}  // namespace jolto
