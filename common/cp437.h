// Code page 437, the PC's character set, as other terminals show it: the glyph of every byte,
// texts as UTF-8 and characters typed or received turned back into bytes, what a terminal
// without Unicode draws instead, and the PC's colours in the order ANSI terminals and curses
// number them. Stored texts stay bytes of code page 437; only a terminal sees anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jolto {

// The glyph the byte shows on a PC screen, the graphic forms of 1..31 and 127 included; 0 shows
// as a blank.
char32_t Cp437Glyph(uint8_t byte);

// The byte of a character typed or received: ASCII (controls included) as itself, and each
// character of the upper half as its byte. The glyphs that stand for control codes and for 127
// have none, nor has anything code page 437 cannot hold.
std::optional<uint8_t> Cp437FromUnicode(char32_t c);

// A text of code page 437 as UTF-8, appended to out, as a PC screen shows it: ESC, BEL, BS, LF
// and CR as themselves, so that a stream's line ends and escape sequences stay what they are;
// every other byte as its glyph (the other control codes and 127 included, 0 as a blank). One
// table lookup per byte.
void AppendCp437AsUtf8(std::string_view text, std::string* out);

// The UTF-8 bytes of one byte of code page 437, as AppendCp437AsUtf8 makes them.
std::string_view Cp437AsUtf8(uint8_t byte);

// What a UTF-8 terminal sends, turned back into code page 437 one byte at a time, however the
// reads split it: ASCII as itself, every other character as its byte, and one that code page
// 437 cannot hold as "?". A byte that belongs to no character (a stray continuation, a lead
// byte no character starts with, an overlong form) is "?" as well; a character cut short by
// the next one is dropped, so that a key after it (an Esc, a line end) stays itself.
class Utf8ToCp437 {
 public:
  // The byte of the character this byte ends; none while a character is still coming.
  std::optional<uint8_t> Take(uint8_t byte);
  // Forgets a character half received.
  void Reset() { left_ = 0; }

 private:
  char32_t code_ = 0;
  char32_t lowest_ = 0;  // below this the character was written longer than it needs
  int left_ = 0;         // continuation bytes still to come
};
// A text of code page 437 for a line printed on a terminal, appended to out: printable ASCII as
// itself, every control code (0 to 31, and 127) as a caret and its letter ("^[" for ESC), so
// that nothing in the text can move the cursor, retitle the window or clear the screen; the
// upper half as UTF-8 where the terminal shows Unicode, else as Cp437Narrow's plain character,
// '?' where that is a line drawing.
void AppendCp437ForTerminal(std::string_view text, bool unicode, std::string* out);

// What a terminal without Unicode draws for a byte: a character of its line-drawing set, named
// by the key the alternate character set gives it ('q' the horizontal line, 'a' the checker
// board, as curses's acs_map is indexed), or else a plain ASCII character (the accented letters
// without their marks, '?' for the rest).
struct Cp437Fallback {
  char ch = '?';
  bool line_drawing = false;
};
Cp437Fallback Cp437Narrow(uint8_t byte);

// The number ANSI terminals and curses give PC colour pc (0..15): the PC counts blue as 1 and
// red as 4, they the other way round; the bright colours stay 8 higher.
constexpr int AnsiColour(int pc) {
  constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kOrder[pc & 7] + (pc & 8);
}
// The same exchange back: the PC colour of ANSI or curses colour n.
constexpr int PcColour(int n) {
  return AnsiColour(n);
}

}  // namespace jolto
