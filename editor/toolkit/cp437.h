// The PC character set (code page 437) and Unicode: stored texts stay CP437 bytes; only the
// terminal sees Unicode, and keys typed on it are turned back into CP437.
#pragma once

#include <cstdint>
#include <optional>

namespace jolto::tk {

// The glyph each byte shows on a PC screen, the graphic forms of 1..31 and 127 included; 0
// shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte of a typed character: printable ASCII, or a character of the upper half. Control
// characters and anything code page 437 cannot hold have none.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

}  // namespace jolto::tk
