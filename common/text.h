// Date, time and number texts, padding, trimming, word and case operations. Texts are bytes of
// code page 437; only A..Z and a..z count as letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/host/env.h"

namespace jolto {

// DOS packed date-time: date in the high word, time in the low word.
uint32_t PackDosDateTime(const LocalTime& t);
LocalTime UnpackDosDateTime(uint32_t packed);

// The last two digits of a number not negative, with a leading zero: 7 gives "07", 1992 "92".
std::string TwoDigits(int n);
std::string DateText(uint32_t packed);  // MM/DD/YY
std::string TimeText(uint32_t packed);  // HH:MM:SS
std::string NumberText(int32_t n);
std::string NumberWithCommas(uint32_t n);
std::string PadLeft(const std::string& text, char fill, size_t width);
std::string PadRight(const std::string& text, char fill, size_t width);
// Letters a to z only, as DOS upper-cases names. Inline: the export compares two names of every
// message it looks at.
inline char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
// Each word's first letter capital and the rest small; the accented letters of code page 437
// belong to their word but keep their case.
std::string ProperCase(const std::string& text);
std::string TrimLeading(const std::string& text, char c);
std::string TrimTrailing(const std::string& text, char c);
std::string Trim(const std::string& text, char c);
// Without the blanks and tabs around it, as keys and values of a text file are read.
std::string_view TrimBlanks(std::string_view text);
size_t WordCount(const std::string& text);
std::string ExtractWord(const std::string& text, size_t n);

struct Wrapped {
  std::string first;
  std::string rest;
};
Wrapped WrapAt(const std::string& text, size_t width);
// The length of WrapAt's first part, for a caller that cuts its own text in place.
size_t WrapPoint(std::string_view text, size_t width);

}  // namespace jolto
