// QWK blocks and MSBIN index numbers, checked against hand-written bytes.
#include "door/qwk/qwk_format.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto {
namespace {

// Cuts width raw bytes out of the block, padding included, so a test sees whether a field is
// filled with blanks as well as what it says. Nothing checks that offset plus width stays within
// the 128 bytes.
std::string Field(const QwkBlock& b, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data() + offset), width);
}

TEST(QwkFormatTest, ToMsbinMatchesKnownBytes) {
  struct Case {
    int32_t n;
    std::array<uint8_t, 4> bytes;  // as stored
  };
  // The fourth byte is the exponent plus 0x80, and the third holds the sign in its top bit in
  // place of the leading 1. So 1000 is 0.9765625 times 2 to the 10th: exponent 0x8A, mantissa 0xFA
  // stored as 0x7A. 8388607 and 8388608 lie on either side of the step from 0x97 to 0x98.
  const Case cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},       {1, {0x00, 0x00, 0x00, 0x81}},
      {2, {0x00, 0x00, 0x00, 0x82}},       {3, {0x00, 0x00, 0x40, 0x82}},
      {10, {0x00, 0x00, 0x20, 0x84}},      {1000, {0x00, 0x00, 0x7A, 0x8A}},
      {8388607, {0xFE, 0xFF, 0x7F, 0x97}}, {8388608, {0x00, 0x00, 0x00, 0x98}},
      {-1, {0x00, 0x00, 0x80, 0x81}},      {65535, {0x00, 0xFF, 0x7F, 0x90}},
  };
  for (const Case& c : cases) {
    // The cast turns -1 into 0xFFFFFFFF, which must still be encoded as minus one.
    NdxEntry e = EncodeNdxEntry(static_cast<uint32_t>(c.n), 7);
    EXPECT_EQ((std::array<uint8_t, 4>{e[0], e[1], e[2], e[3]}), c.bytes) << c.n;
    EXPECT_EQ(e[4], 7);
  }
}

TEST(QwkFormatTest, HeaderFieldsSitAtTheirOffsets) {
  QwkHeader h;
  h.Private = true;
  h.MsgNumber = 1234;
  h.PostDate = "03-07-92";
  h.PostTime = "21:05";
  h.ToName = "John Smith";
  h.FromName = "a very long sender name that is cut";
  h.Subject = "Hello there, this subject runs long";
  // Above the largest int16_t, so a signed conversion would print it as a negative number.
  h.ReplyTo = 40000;
  h.Area = 200;
  h.NetStatus = true;
  QwkBlock b = EncodeQwkHeader(h);
  SetQwkBlockCount(b.data(), 12);

  EXPECT_EQ(b[0], '*');
  EXPECT_EQ(Field(b, 1, 7), "1234   ");
  EXPECT_EQ(Field(b, 8, 8), "03-07-92");
  EXPECT_EQ(Field(b, 16, 5), "21:05");
  EXPECT_EQ(Field(b, 21, 25), "JOHN SMITH               ");
  // Names are put in capitals and cut at 25 characters; the subject is cut too but keeps its case.
  EXPECT_EQ(Field(b, 46, 25), "A VERY LONG SENDER NAME T");
  EXPECT_EQ(Field(b, 71, 25), "Hello there, this subject");
  EXPECT_EQ(Field(b, 96, 12), std::string(12, ' '));
  EXPECT_EQ(Field(b, 108, 8), "40000   ");
  EXPECT_EQ(Field(b, 116, 6), "12    ");
  EXPECT_EQ(b[122], 0xE1);
  EXPECT_EQ(b[123], 200);
  EXPECT_EQ(b[124], 0x00);
  EXPECT_EQ(b[125], ' ');
  EXPECT_EQ(b[126], 'E');
  EXPECT_EQ(b[127], '*');
}

TEST(QwkFormatTest, StatusByteFollowsPrivateAndReceived) {
  const struct {
    bool priv, received;
    char status;
  } cases[] = {{false, false, ' '}, {true, false, '*'}, {false, true, '-'}, {true, true, '+'}};
  for (const auto& c : cases) {
    QwkHeader h;
    h.Private = c.priv;
    h.Received = c.received;
    EXPECT_EQ(EncodeQwkHeader(h)[0], c.status);
  }
  QwkHeader h;
  h.MsgNumber = -5;
  QwkBlock b = EncodeQwkHeader(h);
  EXPECT_EQ(Field(b, 1, 7), "-5     ");
  // A message that answers nothing still carries a 0, not a blank field.
  EXPECT_EQ(Field(b, 108, 8), "0       ");
  EXPECT_EQ(b[127], ' ');
}

TEST(QwkFormatTest, PacketHeaderBlockIsTextThenBlanks) {
  QwkBlock b = PacketHeaderBlock();
  std::string expected = "Produced by Jolto - Brandel - Fernwick Software";
  expected.resize(128, ' ');
  EXPECT_EQ(Field(b, 0, 128), expected);
}

// Areas 1, 127 and 128 are the edges of the two blocks; area 200 lands on byte 200 - 128 = 72 of
// block A.
TEST(QwkFormatTest, NetStatusBlocksMapAreasToBytes) {
  PerArea<bool> net;
  net[1] = true;
  net[127] = true;
  net[128] = true;
  net[200] = true;
  auto blocks = NetStatusBlocks(net);
  for (size_t k = 0; k < 128; ++k) {
    EXPECT_EQ(blocks[0][k], (k == 0 || k == 72) ? 1 : 0) << "A " << k;
    EXPECT_EQ(blocks[1][k], (k == 1 || k == 127) ? 1 : 0) << "B " << k;
  }
}

}  // namespace
}  // namespace jolto
