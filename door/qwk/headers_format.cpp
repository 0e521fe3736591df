// Message ids of HEADERS.DAT.
#include "door/qwk/headers_format.h"

#include <charconv>

#include "common/text.h"

namespace jolto {
namespace {

// Writes and reads the texts that identify messages in HEADERS.DAT. OwnMessageNumber takes apart
// what MessageIdAfterNumber helps to build: brackets, number, area and BBS id are checked in turn,
// and the first mismatch gives 0. That result is unambiguous, since ParseNumber refuses a number
// starting with 0.
constexpr uint32_t kMaxMsgNumber = 32767;
constexpr uint32_t kMaxArea = 200;

// Decimal digits only, without leading zeros, at most max.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t* value) {
  // Five digits are enough for both limits and cannot overflow 32 bits.
  if (text.empty() || text.size() > 5 || text[0] == '0') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value <= max;
}

}  // namespace

std::string SectionName(uint64_t offset) {
  // Sixteen hexadecimal digits hold any 64-bit offset; 128 gives "80".
  char digits[16];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, offset, 16).ptr);
}

std::string MessageIdAfterNumber(int area, std::string_view bbs_id) {
  std::string end = "." + std::to_string(area) + "@";
  end += bbs_id;
  end += '>';
  return end;
}

uint32_t OwnMessageNumber(std::string_view id, std::string_view bbs_id) {
  // The size is tested first, as front and back need a non-empty view.
  if (id.size() < 2 || id.front() != '<' || id.back() != '>') return 0;
  id = id.substr(1, id.size() - 2);
  const size_t dot = id.find('.');
  const size_t at = id.find('@');
  // Both are first occurrences: in "1.1.1@" the area text is "1.1" and is refused.
  if (dot == std::string_view::npos || at == std::string_view::npos || at < dot) return 0;
  uint32_t number = 0;
  uint32_t area = 0;
  if (!ParseNumber(id.substr(0, dot), kMaxMsgNumber, &number) ||
      !ParseNumber(id.substr(dot + 1, at - dot - 1), kMaxArea, &area)) {
    return 0;
  }
  const std::string_view host = id.substr(at + 1);
  // Equal lengths keep the loop below inside bbs_id.
  if (host.size() != bbs_id.size()) return 0;
  for (size_t i = 0; i < host.size(); ++i) {
    if (UpperChar(host[i]) != UpperChar(bbs_id[i])) return 0;
  }
  return number;
}

}  // namespace jolto
