// Assembly of one QWK message: block count, padding, the 300-block limit, origin lines.
#include "door/packet/qwk/qwk_message.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto {
namespace {

// Each test starts a buffer with the same minimal header, appends lines and compares the raw
// bytes. The header fills bytes 0 to 127, with its block count as digits from byte 116, and the
// text starts at byte 128. Padding and the count are there only after Finish, so the tests that
// look at them call it first.
QwkBlock Header() {
  QwkHeader h;
  h.MsgNumber = 1;
  return EncodeQwkHeader(h);
}

TEST(QwkMessageTest, ShortTextFillsOneBlockWithBlanks) {
  QwkMessageBuffer m;
  m.Begin(Header());
  EXPECT_EQ(m.Blocks(), 1u);
  m.AppendLine("one");
  m.AppendLine("two");
  m.Finish();
  ASSERT_EQ(m.Bytes().size(), 256u);
  EXPECT_EQ(std::string(m.Bytes().begin() + 116, m.Bytes().begin() + 122), "2     ");
  std::string text(m.Bytes().begin() + 128, m.Bytes().end());
  EXPECT_EQ(text.substr(0, 8), "one\xE3two\xE3");
  EXPECT_EQ(text.substr(8), std::string(120, ' '));
}

TEST(QwkMessageTest, EmptyTextIsTheHeaderAlone) {
  QwkMessageBuffer m;
  m.Begin(Header());
  m.Finish();
  EXPECT_EQ(m.Bytes().size(), 128u);
  EXPECT_EQ(m.Bytes()[116], '1');
}

TEST(QwkMessageTest, TextBeyond300BlocksIsCutAtALineEnd) {
  QwkMessageBuffer m;
  m.Begin(Header());
  std::string line(77, 'x');  // 78 bytes with its line end
  int taken = 0;
  while (m.AppendLine(line)) ++taken;
  EXPECT_TRUE(m.Cut());
  // An empty line needs one byte and 52 are still free, so it is the earlier cut that refuses it.
  EXPECT_FALSE(m.AppendLine("")) << "once cut, nothing follows";
  m.Finish();
  // 299 text blocks hold 38272 bytes: 490 whole lines of 78, and 52 bytes over.
  EXPECT_EQ(taken, 299 * 128 / 78);
  EXPECT_EQ(m.Blocks(), 300u);
  EXPECT_EQ(m.Bytes().size(), 300u * 128);
  EXPECT_EQ(std::string(m.Bytes().begin() + 116, m.Bytes().begin() + 122), "300   ");
  // The last text byte kept is a line end.
  std::string text(m.Bytes().begin() + 128, m.Bytes().end());
  EXPECT_EQ(text[static_cast<size_t>(taken) * 78 - 1], '\xE3');
}

TEST(QwkMessageTest, OriginLineNamesTheDoorOnlyInNetStatusAreas) {
  QwkMessageBuffer m;
  m.Begin(Header());
  m.AppendTextLine(" * Origin: My BBS (1:2/3)", true);
  m.AppendTextLine(" * Origin: My BBS (1:2/3)", false);
  m.AppendTextLine("--- tear", true);
  m.AppendTextLine(" * Origi", true);
  // Without Finish the bytes stop at the last line end, with no blanks after it.
  EXPECT_EQ(
      std::string(m.Bytes().begin() + 128, m.Bytes().end()),
      " \xFE Jolto \xFE My BBS (1:2/3)\xE3 * Origin: My BBS (1:2/3)\xE3--- tear\xE3 * Origi\xE3");
}

}  // namespace
}  // namespace jolto
