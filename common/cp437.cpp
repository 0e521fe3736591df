// The code page 437 tables, made at compile time: the glyphs, their UTF-8 forms, the way back
// sorted for a binary search, and the fallbacks.
#include "common/cp437.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace jolto {

namespace {

// Bytes 0..31; 32..126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouse = U'\u2302';  // byte 127
// Bytes 128..255.
constexpr std::array<char32_t, 128> kHigh = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

constexpr std::array<char32_t, 256> MakeGlyphs() {
  std::array<char32_t, 256> glyphs{};
  for (size_t b = 0; b < 128; ++b) glyphs[b] = static_cast<char32_t>(b);
  for (size_t b = 0; b < kLow.size(); ++b) glyphs[b] = kLow[b];
  glyphs[127] = kHouse;
  for (size_t b = 0; b < kHigh.size(); ++b) glyphs[128 + b] = kHigh[b];
  return glyphs;
}
constexpr std::array<char32_t, 256> kGlyphs = MakeGlyphs();

// The UTF-8 bytes of a text byte, and how many there are: every character of code page 437 is
// in the first 64K, so three at most.
struct Utf8Form {
  std::array<char, 3> bytes{};
  uint8_t size = 0;
};

constexpr Utf8Form EncodeUtf8(char32_t c) {
  Utf8Form form;
  if (c < 0x80) {
    form.bytes[0] = static_cast<char>(c);
    form.size = 1;
  } else if (c < 0x800) {
    form.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    form.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    form.size = 2;
  } else {
    form.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    form.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    form.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    form.size = 3;
  }
  return form;
}

// The controls a stream keeps as controls, as the door's own screen does: ESC for its
// sequences, the bell, backspace, line feed and carriage return. Every other byte is drawn.
constexpr bool KeptControl(size_t b) {
  return b == 0x1B || b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D;
}

constexpr std::array<Utf8Form, 256> MakeUtf8() {
  std::array<Utf8Form, 256> forms{};
  for (size_t b = 0; b < 256; ++b) {
    forms[b] = EncodeUtf8(KeptControl(b) ? static_cast<char32_t>(b) : kGlyphs[b]);
  }
  return forms;
}
constexpr std::array<Utf8Form, 256> kUtf8 = MakeUtf8();

// The upper half by character, for the way back.
struct Reverse {
  char32_t c = 0;
  uint8_t byte = 0;
};

constexpr std::array<Reverse, 128> MakeReverse() {
  std::array<Reverse, 128> reverse{};
  for (size_t b = 0; b < kHigh.size(); ++b) {
    reverse[b] = Reverse{kHigh[b], static_cast<uint8_t>(128 + b)};
  }
  std::sort(reverse.begin(), reverse.end(),
            [](const Reverse& a, const Reverse& b) { return a.c < b.c; });
  return reverse;
}
constexpr std::array<Reverse, 128> kReverse = MakeReverse();

constexpr Cp437Fallback Line(char key) {
  return Cp437Fallback{key, true};
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  return kGlyphs[byte];
}

std::optional<uint8_t> Cp437FromUnicode(char32_t c) {
  if (c < 128) return static_cast<uint8_t>(c);
  const auto* it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                    [](const Reverse& r, char32_t wanted) { return r.c < wanted; });
  if (it == kReverse.end() || it->c != c) return std::nullopt;
  return it->byte;
}

std::string_view Cp437AsUtf8(uint8_t byte) {
  const Utf8Form& form = kUtf8[byte];
  return std::string_view(form.bytes.data(), form.size);
}

std::optional<uint8_t> Utf8ToCp437::Take(uint8_t byte) {
  constexpr uint8_t kUnknown = '?';
  if (left_ > 0 && (byte & 0xC0) == 0x80) {
    code_ = code_ << 6 | (byte & 0x3Fu);
    if (--left_ > 0) return std::nullopt;
    // Surrogates and forms past the 64K all code page 437 lies in have no byte anyway.
    if (code_ < lowest_) return kUnknown;
    return Cp437FromUnicode(code_).value_or(kUnknown);
  }
  left_ = 0;
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_ = byte & 0x1Fu;
    lowest_ = 0x80;
    left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_ = byte & 0x0Fu;
    lowest_ = 0x800;
    left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_ = byte & 0x07u;
    lowest_ = 0x10000;
    left_ = 3;
  } else {
    return kUnknown;
  }
  return std::nullopt;
}

void AppendCp437AsUtf8(std::string_view text, std::string* out) {
  const size_t start = out->size();
  out->resize(start + 3 * text.size());
  char* p = out->data() + start;
  for (const char ch : text) {
    const Utf8Form& form = kUtf8[static_cast<uint8_t>(ch)];
    std::memcpy(p, form.bytes.data(), form.bytes.size());
    p += form.size;
  }
  out->resize(static_cast<size_t>(p - out->data()));
}

void AppendCp437ForTerminal(std::string_view text, bool unicode, std::string* out) {
  for (const char ch : text) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      out->push_back('^');
      out->push_back(static_cast<char>(byte ^ 0x40));
    } else if (byte < 0x80) {
      out->push_back(ch);
    } else if (unicode) {
      AppendCp437AsUtf8(std::string_view(&ch, 1), out);
    } else {
      const Cp437Fallback narrow = Cp437Narrow(byte);
      out->push_back(narrow.line_drawing ? '?' : narrow.ch);
    }
  }
}

// Double and single lines alike become the line-drawing set's single ones; the shades stay
// shades (the checker board), apart from the solid blocks.
Cp437Fallback Cp437Narrow(uint8_t byte) {
  switch (byte) {
    case 0xB3:
    case 0xBA:
      return Line('x');  // vertical line
    case 0xC4:
    case 0xCD:
      return Line('q');  // horizontal line
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return Line('u');  // tee pointing left
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return Line('t');  // tee pointing right
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return Line('v');  // tee pointing up
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return Line('w');  // tee pointing down
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return Line('n');  // crossing
    case 0xBF:
    case 0xB7:
    case 0xB8:
    case 0xBB:
      return Line('k');  // upper right corner
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return Line('j');  // lower right corner
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return Line('m');  // lower left corner
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return Line('l');  // upper left corner
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return Line('a');  // checker board
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return Line('0');  // solid block
    case 0x18:
    case 0x1E:
      return Line('-');  // arrow up
    case 0x19:
    case 0x1F:
      return Line('.');  // arrow down
    case 0x1A:
    case 0x10:
      return Line('+');  // arrow right
    case 0x1B:
    case 0x11:
      return Line(',');  // arrow left
    case 0x07:
    case 0xF9:
    case 0xFA:
      return Line('~');  // bullet
    case 0x04:
      return Line('`');  // diamond
    case 0xF8:
      return Line('f');  // degree
    case 0xF1:
      return Line('g');  // plus or minus
    case 0xF2:
      return Line('z');  // greater than or equal
    case 0xF3:
      return Line('y');  // less than or equal
    case 0xE3:
      return Line('{');  // pi
    case 0x9C:
      return Line('}');  // pound sterling
    case 0x00:
    case 0xFF:
      return Cp437Fallback{' ', false};
    default:
      break;
  }
  // The accented letters and currency signs of 80h..A5h without their marks.
  static constexpr std::string_view kPlain = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
  if (byte >= 0x80 && byte - 0x80u < kPlain.size()) return Cp437Fallback{kPlain[byte - 0x80u]};
  if (byte >= 0x20 && byte < 0x7F) return Cp437Fallback{static_cast<char>(byte)};
  return Cp437Fallback{};
}

}  // namespace jolto
