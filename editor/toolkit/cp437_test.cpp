// The code page 437 table against glibc's own conversion, and the way back for typed keys.
#include "editor/toolkit/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

namespace jolto::tk {
namespace {

// glibc's IBM437 converter, which knows the upper half; it gives control codes below 32.
char32_t GlibcCp437(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-32LE", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inleft = 1, outleft = 4;
  size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp437, UpperHalfAgreesWithGlibc) {
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), GlibcCp437(static_cast<uint8_t>(b)));
  }
}

TEST(Cp437, FramesShadesAndLowGlyphs) {
  EXPECT_EQ(Cp437ToUnicode(201), U'\u2554');  // double top-left corner
  EXPECT_EQ(Cp437ToUnicode(186), U'\u2551');
  EXPECT_EQ(Cp437ToUnicode(176), U'\u2591');  // light shade
  EXPECT_EQ(Cp437ToUnicode(178), U'\u2593');
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(127), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
}

TEST(Cp437, TypedCharactersComeBackAsTheirBytes) {
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b);
  }
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC'));  // the euro sign has no place in code page 437
  EXPECT_FALSE(UnicodeToCp437(U'\t'));
  EXPECT_FALSE(UnicodeToCp437(U'\u263A'));  // the glyphs of control codes are not typed
}

}  // namespace
}  // namespace jolto::tk
