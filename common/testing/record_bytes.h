// Records built byte by byte from their layouts, never by the code under test: the writers of
// their fields, and the image of a Config.Jol as a new one is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jolto::testing {

// A PString of width characters at offset at: the length byte, the text (cut to the field) and
// zeros to the field's end.
inline void PutText(std::vector<uint8_t>& b, size_t at, size_t width, const std::string& text) {
  const size_t n = text.size() < width ? text.size() : width;
  b.at(at) = static_cast<uint8_t>(n);
  for (size_t i = 0; i < width; ++i) {
    b.at(at + 1 + i) = i < n ? static_cast<uint8_t>(text[i]) : uint8_t{0};
  }
}

// Characters at offset at as they stand, and nothing after them: the zero-terminated fields of
// other formats' records keep the zeros already there.
inline void PutChars(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<uint8_t>(text[i]);
}

// Little-endian numbers.
inline void PutWord(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void PutLong(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Config.Jol: where area n's entry and protocol slot n begin.
inline size_t ConfigAreaAt(int n) {
  return 204 + 21 * static_cast<size_t>(n - 1);
}
inline size_t ConfigSlotAt(int n) {
  return 4404 + 166 * static_cast<size_t>(n - 1);
}

// Config.Jol with the published defaults, the program paths of the DSZ, PCZ and MPT slots, which
// of the ten slots are active, and which packers.
inline std::vector<uint8_t> DefaultConfigImage(const std::string& dsz, const std::string& pcz,
                                               const std::string& mpt,
                                               const std::array<bool, 10>& active,
                                               const std::array<bool, 10>& packers) {
  struct Slot {
    char letter;
    std::string name, send, recv;
  };
  const Slot slots[10] = {
      {'Z', "Zmodem - Fast", "port %1 ha on sz %4", "port %1 ha on restrict rz %4"},
      {'Y', "True - Ymodem", "port %1 ha on sb -k %4", "port %1 ha on restrict rb %4"},
      {'O', "1k Xmodem", "port %1 ha on sx -k %4", "port %1 ha on restrict rx %4"},
      {'X', "Xmodem - Slow", "port %1 ha on sx %4", "port %1 ha on restrict rx %4"},
      {'Z', "PCZ Zmodem - Fast", "%1 %9 f d sz %4", "%1 %9 f d rz %4"},
      {'Y', "PCZ Ymodem", "%1 %9 f d sy %4", "%1 %9 f d ry %4"},
      {'O', "PCZ 1k Xmodem", "%1 %9 f d s1 %4", "%1 %9 f d r1 %4"},
      {'X', "PCZ Xmodem", "%1 %9 f d sx %4", "%1 %9 f d rx %4"},
      {'S', "PCZ Sealink", "%1 %9 f d ss %4", "%1 %9 f d rs %4"},
      {'P', "MPt", "s /%1 /%9 %4", "r /%1 /%9 %4"},
  };
  std::vector<uint8_t> b(6107, 0);
  PutText(b, 0, 8, "BBSID");
  b[52] = 1;  // DirectScreenWrites
  b[53] = 1;  // ForceUserName
  PutWord(b, 54, 1);
  PutWord(b, 56, 2000);
  PutWord(b, 58, 200);
  b[60] = b[61] = b[62] = 2;  // Ask
  PutWord(b, 63, 100);
  PutWord(b, 65, 100);
  PutWord(b, 69, 25);
  PutWord(b, 71, 100);
  PutWord(b, 73, 50);
  PutWord(b, 75, 75);
  PutText(b, 77, 8, "WELCOME");
  PutText(b, 86, 8, "NEWS");
  PutText(b, 95, 8, "GOODBYE");
  for (size_t i = 0; i < 10; ++i) b[194 + i] = packers[i] ? 1 : 0;
  for (int n = 1; n <= 200; ++n) {
    b[ConfigAreaAt(n)] = 2;       // Availability Ask
    b[ConfigAreaAt(n) + 20] = 1;  // StripTagLines
  }
  for (int n = 1; n <= 10; ++n) {
    const Slot& s = slots[n - 1];
    const size_t at = ConfigSlotAt(n);
    b[at] = static_cast<uint8_t>(s.letter);
    PutText(b, at + 1, 20, s.name);
    b[at + 22] = active[static_cast<size_t>(n - 1)] ? 1 : 0;
    PutText(b, at + 23, 50, n <= 4 ? dsz : n <= 9 ? pcz : mpt);
    PutText(b, at + 74, 45, s.send);
    PutText(b, at + 120, 45, s.recv);
  }
  return b;
}

}  // namespace jolto::testing
