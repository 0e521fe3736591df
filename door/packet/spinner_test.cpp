// The progress spinner's steps: character, colours, and the export's progress line.
#include "door/packet/spinner.h"

#include <gtest/gtest.h>

#include "door/packet/packet_test_fixture.h"

namespace jolto::testing {
namespace {

TEST(SpinnerTest, StepsThroughShadesAndColours) {
  ProgressSpinner plain;
  const char* expected[] = {"\r\xB1\xB1\xB1", "\r\xB2\xB2\xB2", "\r\xDB\xDB\xDB", "\r\xB0\xB0\xB0",
                            "\r\xB1\xB1\xB1"};
  for (const char* e : expected) EXPECT_EQ(plain.Next(false), e);

  ProgressSpinner ansi;
  EXPECT_EQ(ansi.Next(true), "\r\x1b[0;34;47m\xB1\xB1\xB1");  // blue on grey at first
  ansi.Next(true);
  ansi.Next(true);
  // Past the fourth character: foreground 2 (green), background 1 (blue).
  EXPECT_EQ(ansi.Next(true), "\r\x1b[0;32;44m\xB0\xB0\xB0");
  for (int i = 0; i < 4 * 5; ++i) ansi.Next(true);
  EXPECT_EQ(ansi.Next(true), "\r\x1b[0;37;43m\xB1\xB1\xB1");  // grey on brown
  ansi.Next(true);
  ansi.Next(true);
  // Foreground 7 wraps to 1, whose background is 7 again.
  EXPECT_EQ(ansi.Next(true), "\r\x1b[0;34;47m\xB0\xB0\xB0");
}

using ProgressTest = PacketTest;

TEST_F(ProgressTest, ProgressLineAfterEveryFifthMessage) {
  AddArea(1, "One");
  for (int i = 0; i < 11; ++i) base.Add({.area = 1});
  Build();
  EXPECT_NE(console.shown.find("\r\xB1\xB1\xB1 5"), std::string::npos);
  EXPECT_NE(console.shown.find("\r\xB2\xB2\xB2 10"), std::string::npos);
  EXPECT_EQ(console.shown.find(" 11"), std::string::npos);
  EXPECT_NE(console.shown.find("11 Messages exported"), std::string::npos);
}

}  // namespace
}  // namespace jolto::testing
