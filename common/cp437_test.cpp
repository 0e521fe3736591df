// The code page 437 tables against glibc's own conversion, the way back for typed keys, the
// fallbacks of a terminal without Unicode, and the colour orders.
#include "common/cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/testing/glibc_cp437.h"

namespace jolto {
namespace {

char32_t GlibcChar(uint8_t byte) {
  const std::string utf32 =
      testing::GlibcFromCp437(std::string(1, static_cast<char>(byte)), "UTF-32LE");
  if (utf32.size() != 4) return 0;
  auto b = [&utf32](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(utf32[i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

TEST(Cp437, UpperHalfAgreesWithGlibc) {
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Cp437Glyph(static_cast<uint8_t>(b)), GlibcChar(static_cast<uint8_t>(b)));
  }
}

TEST(Cp437, FramesShadesAndLowGlyphs) {
  EXPECT_EQ(Cp437Glyph(201), U'\u2554');  // double top-left corner
  EXPECT_EQ(Cp437Glyph(186), U'\u2551');
  EXPECT_EQ(Cp437Glyph(176), U'\u2591');  // light shade
  EXPECT_EQ(Cp437Glyph(178), U'\u2593');
  EXPECT_EQ(Cp437Glyph(1), U'\u263A');
  EXPECT_EQ(Cp437Glyph(24), U'\u2191');  // the status line's arrows
  EXPECT_EQ(Cp437Glyph(127), U'\u2302');
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
}

// A stream keeps the controls the screen acts on and shows every other byte as the screen does:
// the printable bytes as glibc converts them, the other control codes as their glyphs.
TEST(Cp437, TextsBecomeUtf8AsThePcScreenShowsThem) {
  std::string printable;
  for (int b = 32; b < 256; ++b) {
    if (b != 127) printable += static_cast<char>(b);
  }
  std::string out = "kept ";
  AppendCp437AsUtf8(printable, &out);
  EXPECT_EQ(out, "kept " + testing::GlibcFromCp437(printable));

  const struct {
    std::string_view cp437;
    const char* utf8;
  } cases[] = {
      {"\x1b[1mcaf\x82\r\n\xC9\xCD\xBB", "\x1b[1mcaf\u00e9\r\n\u2554\u2550\u2557"},
      {"\a\b", "\a\b"},
      {"\x01\x02\x03\x0b\x0c\x0e", "\u263A\u263B\u2665\u2642\u2640\u266B"},
      {"\t\x10\x18\x19\x1a\x1f\x7f", "\u25CB\u25BA\u2191\u2193\u2192\u25BC\u2302"},
      {std::string_view("\x00", 1), " "},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    out = "kept ";
    AppendCp437AsUtf8(c.cp437, &out);
    EXPECT_EQ(out, std::string("kept ") + c.utf8);
  }
}

// A name or a text from elsewhere, printed on the sysop's terminal, cannot steer it.
TEST(Cp437, TextsForATerminalLineShowTheirControlsAndTheirCharacters) {
  struct Case {
    std::string_view text;
    std::string unicode, narrow;
  } cases[] = {
      {"J\x81rgen M\x94ller", "J\u00fcrgen M\u00f6ller", "Jurgen Moller"},
      {"\x1b]0;owned\x07"
       "Ann",
       "^[]0;owned^GAnn", "^[]0;owned^GAnn"},
      {std::string_view("\x1b[2J\x1b[H\r\nbye\x7f\x00", 14), "^[[2J^[[H^M^Jbye^?^@",
       "^[[2J^[[H^M^Jbye^?^@"},
      {"\x9b"
       "2J \xC9\xCD\xBB",
       "\u00a22J \u2554\u2550\u2557", "c2J ???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    for (bool unicode : {true, false}) {
      std::string out = "kept ";
      AppendCp437ForTerminal(c.text, unicode, &out);
      EXPECT_EQ(out, "kept " + (unicode ? c.unicode : c.narrow));
    }
  }
}

TEST(Cp437, TypedCharactersComeBackAsTheirBytes) {
  for (int b = 0; b < 256; ++b) {
    if (b < 32 || b == 127) continue;
    SCOPED_TRACE(b);
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(b))), b);
  }
  EXPECT_EQ(Cp437FromUnicode(U'\t'), 9);  // ASCII controls are themselves
  EXPECT_EQ(Cp437FromUnicode(U'\x7f'), 127);
  EXPECT_FALSE(Cp437FromUnicode(U'\u20AC'));  // the euro sign has no place in code page 437
  EXPECT_FALSE(Cp437FromUnicode(U'\u263A'));  // the glyphs of control codes are not typed
  EXPECT_FALSE(Cp437FromUnicode(U'\u2302'));
  EXPECT_FALSE(Cp437FromUnicode(U'\U0001F600'));
}

// What the door sends a UTF-8 terminal comes back, typed or echoed, as the byte it was; the
// glyph a control code is drawn as comes back as "?", for no control is typed by its glyph.
TEST(Cp437, EveryByteGoesOutAsUtf8AndComesBackByteForByte) {
  Utf8ToCp437 in;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string utf8;
    AppendCp437AsUtf8(std::string(1, static_cast<char>(b)), &utf8);
    EXPECT_EQ(Cp437AsUtf8(static_cast<uint8_t>(b)), utf8);
    std::string back;
    for (char c : utf8) {
      if (std::optional<uint8_t> got = in.Take(static_cast<uint8_t>(c)))
        back += static_cast<char>(*got);
    }
    const bool drawn_control =
        (b < 32 &&
         std::string_view("\x1b\a\b\n\r").find(static_cast<char>(b)) == std::string_view::npos) ||
        b == 127;
    EXPECT_EQ(back, b == 0 ? " " : drawn_control ? "?" : std::string(1, static_cast<char>(b)));
  }
}

TEST(Cp437, Utf8InputThatCodePage437CannotHoldBecomesAQuestionMark) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x95\x94", "caf\x82 \xC9"},
      {"\xE2\x82\xAC", "?"},                 // the euro sign
      {"\xF0\x9F\x98\x80!", "?!"},           // beyond the 64K
      {"\xED\xA0\x80", "?"},                 // a surrogate
      {"\xC0\xAF\xE0\x80\xAF", "???"},       // overlong forms
      {"\x80\xBF\xFF", "???"},               // bytes no character starts with
      {"\xC3\x1B[A\xE2\x95\r", "\x1B[A\r"},  // cut short: the keys after stay themselves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    Utf8ToCp437 in;
    std::string got;
    for (const char* p = c.utf8; *p != '\0'; ++p) {
      if (std::optional<uint8_t> b = in.Take(static_cast<uint8_t>(*p)))
        got += static_cast<char>(*b);
    }
    EXPECT_EQ(got, c.cp437);
  }
  // Forgotten half way, as when the line's input is purged.
  Utf8ToCp437 in;
  EXPECT_FALSE(in.Take(0xE2));
  in.Reset();
  EXPECT_EQ(in.Take(0x95), '?');
}

TEST(Cp437, WithoutUnicodeLinesAndShadesComeFromTheLineDrawingSet) {
  struct Case {
    uint8_t byte;
    char ch;
    bool line_drawing;
  } cases[] = {
      {0xC9, 'l', true},  {0xDA, 'l', true},  {0xCD, 'q', true},  {0xBA, 'x', true},
      {0xCE, 'n', true},  {0xB0, 'a', true},  {0xB2, 'a', true},  // a shade stays a shade
      {0xDB, '0', true},  {0x18, '-', true},  {0x9C, '}', true},  {0x82, 'e', false},
      {0x8E, 'A', false}, {0xA5, 'N', false}, {'A', 'A', false},  {0x00, ' ', false},
      {0xFF, ' ', false}, {0x01, '?', false}, {0xE0, '?', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    const Cp437Fallback f = Cp437Narrow(c.byte);
    EXPECT_EQ(f.ch, c.ch);
    EXPECT_EQ(f.line_drawing, c.line_drawing);
  }
}

TEST(Cp437, PcColoursSwapRedAndBlueForAnsi) {
  EXPECT_EQ(AnsiColour(1), 4);    // blue
  EXPECT_EQ(AnsiColour(4), 1);    // red
  EXPECT_EQ(AnsiColour(6), 3);    // brown is ANSI's yellow
  EXPECT_EQ(AnsiColour(14), 11);  // yellow, bright
  EXPECT_EQ(AnsiColour(9), 12);   // light blue
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcColour(AnsiColour(pc)), pc);
}

}  // namespace
}  // namespace jolto
