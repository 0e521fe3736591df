// Code page 437 as the characters the PC shows: every byte is a glyph on the local screen,
// control codes included (the status line's arrows are bytes 24 and 25).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace jolto {

class Cp437Glyphs {
 public:
  // The table from the system's character-set conversion, with the PC's glyphs for the
  // control codes, which the conversion keeps as controls.
  Cp437Glyphs();

  char32_t ToUnicode(uint8_t c) const { return unicode_[c]; }
  // The byte whose glyph is u, for keys typed on a terminal; none when code page 437 lacks it.
  std::optional<uint8_t> FromUnicode(char32_t u) const;

 private:
  std::array<char32_t, 256> unicode_{};
};

}  // namespace jolto
