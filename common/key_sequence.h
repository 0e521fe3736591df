// The keys a terminal sends as control sequences: ESC, then "[" (CSI) or "O" (SS3), then
// parameter and intermediate bytes, then one final byte. A program that reads keys through the
// terminal's description meets the sequences the description lacks, and reads them to their
// end by these bytes, so that such a key is never taken for an Esc followed by characters.
#pragma once

namespace jolto {

constexpr bool StartsKeySequence(char32_t c) {
  return c == U'[' || c == U'O';
}
// The parameters (digits, ";" and the like) and intermediates (blank to "/") of a sequence.
constexpr bool InsideKeySequence(char32_t c) {
  return c >= 0x20 && c <= 0x3F;
}
constexpr bool EndsKeySequence(char32_t c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace jolto
