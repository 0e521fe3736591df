// The code page 437 table, built through iconv.
#include "door/console/cp437_glyphs.h"

#include <iconv.h>

namespace jolto {
namespace {

// The PC's glyphs for bytes 0 to 31 (0 shows as a blank).
constexpr char32_t kControlGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouse = U'\u2302';  // byte 127

}  // namespace

// The layers go down in order, each over the one before: plain ASCII, then the PC's control glyphs
// and byte 127, then '?' for the upper half until iconv supplies the real characters.
Cp437Glyphs::Cp437Glyphs() {
  for (int c = 0; c < 128; ++c) unicode_[static_cast<size_t>(c)] = static_cast<char32_t>(c);
  for (int c = 0; c < 32; ++c) unicode_[static_cast<size_t>(c)] = kControlGlyphs[c];
  unicode_[127] = kHouse;
  for (int c = 128; c < 256; ++c) unicode_[static_cast<size_t>(c)] = U'?';

  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  // Without a converter the upper half stays '?', and the lower 128 entries are complete already.
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int c = 128; c < 256; ++c) {
    char in = static_cast<char>(c);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1;
    size_t out_left = sizeof out;
    // A byte counts as converted when iconv reports no error and has filled all four output bytes;
    // otherwise its '?' stays.
    if (iconv(cd, &inp, &in_left, &outp, &out_left) != static_cast<size_t>(-1) && out_left == 0) {
      // UTF-32LE puts the lowest byte first: 0xC9 comes out as 54 25 00 00, which makes U+2554.
      unicode_[static_cast<size_t>(c)] =
          static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
  }
  iconv_close(cd);
}

std::optional<uint8_t> Cp437Glyphs::FromUnicode(char32_t u) const {
  // A '?' left in the upper half cannot match below, since '?' is under 128 and returns here.
  if (u < 128) return static_cast<uint8_t>(u);
  for (int c = 128; c < 256; ++c) {
    if (unicode_[static_cast<size_t>(c)] == u) return static_cast<uint8_t>(c);
  }
  return std::nullopt;
}

}  // namespace jolto
