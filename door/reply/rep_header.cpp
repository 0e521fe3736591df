// Control names and decimal numbers.
#include "door/reply/rep_header.h"

#include <array>
#include <string_view>

#include "common/text.h"

namespace jolto {

// Parses numbers strictly and recognises replies that are really commands. ToControlName strips
// the blanks and hands the addressee to IsControlName, which wants an exact match.
std::optional<int64_t> ParseDecimal(std::string_view text) {
  constexpr size_t kMaxDigits = 10;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // A lone sign or nothing but blanks ends here; ten digits, leading zeros counted, cannot
  // overflow int64_t.
  if (i == text.size() || text.size() - i > kMaxDigits) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool IsControlName(const std::string& name) {
  static constexpr std::array<std::string_view, 6> kNames = {"QMAIL", "MARKMAIL", "QWIKMAIL",
                                                             "JOLTO", "TOMCAT",   "RAMAIL"};
  // Blanks still count here: "QMAIL " matches no name, so callers trim first.
  std::string key = UpperCase(name.substr(0, 35));
  for (std::string_view n : kNames) {
    if (key == n) return true;
  }
  return false;
}

bool ToControlName(const RepHeader& header) {
  return IsControlName(Trim(UpperCase(header.RepToName), ' '));
}

}  // namespace jolto
