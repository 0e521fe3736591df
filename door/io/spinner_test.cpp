// The progress spinner's steps: character and colours.
#include "door/io/spinner.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace jolto::testing
