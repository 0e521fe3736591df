// Date, time and number texts, padding, trimming, word and case operations.
#include "common/text.h"

#include <algorithm>

namespace jolto {
namespace {

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLetter(char c) {
  return IsLower(c) || IsUpper(c);
}
char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
// The accented letters of code page 437 (C-cedilla to U-umlaut, a-acute to N-tilde, and the
// sharp s). Names hold them, but no case change is defined on them here.
bool IsPcAccentedLetter(char c) {
  const auto b = static_cast<uint8_t>(c);
  return (b >= 0x80 && b <= 0x9A) || (b >= 0xA0 && b <= 0xA5) || b == 0xE1;
}
bool IsWordBreak(char c) {
  return c == ' ' || c == '\t';
}

// Field values outside their bit width would spill into the neighbouring fields.
uint32_t Field(int value, int lo, int hi) {
  // Clamped first, then made relative to lo: the year 1975 becomes 1980 and gives 0, 1992 gives
  // 12.
  return static_cast<uint32_t>(std::clamp(value, lo, hi) - lo);
}

}  // namespace

std::string TwoDigits(int n) {
  // The remainder keeps the sign of n, so a negative n would give characters below '0'.
  n %= 100;
  return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

uint32_t PackDosDateTime(const LocalTime& t) {
  // The limits are those of the bit widths, not of the calendar: a month of 13 is stored as it is.
  uint32_t date =
      Field(t.year, 1980, 1980 + 127) << 9 | Field(t.month, 0, 15) << 5 | Field(t.day, 0, 31);
  // Five bits hold only 0 to 31, so seconds are stored in steps of two and an odd second is lost:
  // 9 is kept as 4 and reads back as 8.
  uint32_t time =
      Field(t.hour, 0, 31) << 11 | Field(t.minute, 0, 63) << 5 | Field(t.second / 2, 0, 31);
  return date << 16 | time;
}

LocalTime UnpackDosDateTime(uint32_t packed) {
  LocalTime t;
  uint32_t date = packed >> 16;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>(date >> 5 & 0x0F);
  t.day = static_cast<int>(date & 0x1F);
  // The mask drops the date bits that the shift leaves above the hour.
  t.hour = static_cast<int>(packed >> 11 & 0x1F);
  t.minute = static_cast<int>(packed >> 5 & 0x3F);
  t.second = static_cast<int>(packed & 0x1F) * 2;
  return t;
}

std::string DateText(uint32_t packed) {
  LocalTime t = UnpackDosDateTime(packed);
  return TwoDigits(t.month) + "/" + TwoDigits(t.day) + "/" + TwoDigits(t.year);
}

std::string TimeText(uint32_t packed) {
  LocalTime t = UnpackDosDateTime(packed);
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string NumberText(int32_t n) {
  return std::to_string(n);
}

std::string NumberWithCommas(uint32_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // digits.size() - i counts the digits still to come, this one included: 1234567 gets a comma
    // at i = 1 (6 left) and i = 4 (3 left). The test on i keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string PadLeft(const std::string& text, char fill, size_t width) {
  // Text too long loses its end, not its start: "12345" at width 3 gives "123". Returning here
  // also keeps the unsigned subtraction below from wrapping.
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), fill) + text;
}

std::string PadRight(const std::string& text, char fill, size_t width) {
  std::string out = text.substr(0, width);
  // The cut above leaves out.size() at most width, so the difference cannot wrap.
  out.append(width - out.size(), fill);
  return out;
}

std::string UpperCase(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), UpperChar);
  return out;
}

std::string LowerCase(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), ToLower);
  return out;
}

// An accented letter continues its word, so "M\x81LLER" becomes "M\x81ller" and not
// "M\x81Ller"; it keeps its own case, as UpperCase keeps it, so names compare as before.
std::string ProperCase(const std::string& text) {
  std::string out = text;
  bool after_letter = false;
  for (char& c : out) {
    bool letter = IsLetter(c);
    if (letter) c = after_letter ? ToLower(c) : UpperChar(c);
    after_letter = letter || IsPcAccentedLetter(c);
  }
  return out;
}

std::string TrimLeading(const std::string& text, char c) {
  size_t start = text.find_first_not_of(c);
  // npos means the text is empty or holds nothing but c; substr would throw on it.
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::string TrimTrailing(const std::string& text, char c) {
  size_t end = text.find_last_not_of(c);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string Trim(const std::string& text, char c) {
  return TrimTrailing(TrimLeading(text, c), c);
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

size_t WordCount(const std::string& text) {
  size_t count = 0;
  bool in_word = false;
  for (char c : text) {
    bool brk = IsWordBreak(c);
    // Counted on the first character of a word, so a run of breaks adds nothing.
    if (!brk && !in_word) ++count;
    in_word = !brk;
  }
  return count;
}

std::string ExtractWord(const std::string& text, size_t n) {
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWordBreak(text[i])) ++i;
    if (i == text.size()) break;
    size_t start = i;
    while (i < text.size() && !IsWordBreak(text[i])) ++i;
    // Words number from 1. The count is raised before the comparison, so n = 0 matches none and
    // gives the empty string, as does an n past the last word.
    if (++count == n) return text.substr(start, i - start);
  }
  return std::string();
}

size_t WrapPoint(std::string_view text, size_t width) {
  if (width >= text.size()) return text.size();
  // b counts characters from 1, as positions in the text do: the break goes back to the last
  // space at most 20 positions before the width, else falls at width - 20.
  size_t b = width;
  while (b >= 2 && b + 20 > width && text[b - 1] != ' ') --b;
  return b;
}

Wrapped WrapAt(const std::string& text, size_t width) {
  const size_t b = WrapPoint(text, width);
  return {text.substr(0, b), text.substr(b)};
}

}  // namespace jolto
