// Line rules of the exported message text.
#include "door/packet/message_lines.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace jolto {
namespace {

constexpr uint8_t kControlChar = 0x01;
constexpr size_t kWrapWidth = 78;
// A line is wrapped once it grows past this, so a stored line of any length is cut up.
constexpr size_t kMaxHeldLine = 88;

// Zero bytes, line feeds and soft carriage returns carry nothing.
bool IsIgnored(uint8_t c) {
  return c == 0x00 || c == 0x0A || c == 0x8D;
}

// The characters that end a run of ordinary text: the ignored ones and the carriage return.
// A table, since every character of every exported message passes this test.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> table{};
  for (size_t c : {0x00u, 0x0Au, 0x0Du, 0x8Du}) table[c] = true;
  return table;
}();

}  // namespace

void MessageLineSplitter::Put(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (in_control_line_ && c != 0x0D) {
      // Nothing of a control line is held; skip to its end.
      size_t cr = text.find('\r', i);
      if (cr == std::string_view::npos) return;
      i = cr;
      continue;
    }
    if (IsIgnored(c)) {
      ++i;
      continue;
    }
    if (c == 0x0D) {
      if (in_control_line_) {
        in_control_line_ = false;
      } else {
        if (line_.empty()) line_ = " ";
        EmitLine();
        EmitLine();
      }
      at_line_start_ = true;
      ++i;
      continue;
    }
    if (at_line_start_) {
      at_line_start_ = false;
      in_control_line_ = c == kControlChar;
      if (in_control_line_) continue;
    }
    // A run of ordinary characters, appended in pieces so that a line is wrapped as soon as it
    // grows past the held length.
    size_t end = i;
    while (end < text.size() && !kSpecial[static_cast<uint8_t>(text[end])]) ++end;
    while (i < end) {
      size_t take = std::min(end - i, kMaxHeldLine + 1 - line_.size());
      line_.append(text.substr(i, take));
      i += take;
      if (line_.size() > kMaxHeldLine) EmitLine();
    }
  }
}

void MessageLineSplitter::Finish() {
  in_control_line_ = false;
  EmitLine();
  EmitLine();
  at_line_start_ = true;
}

void MessageLineSplitter::EmitLine() {
  auto emit = [this](std::string_view part) {
    if (!part.empty() && static_cast<uint8_t>(part[0]) != kControlChar) sink_(part);
  };
  if (line_.size() <= kWrapWidth) {  // nothing to cut: the common case, without copies
    emit(line_);
    line_.clear();
    return;
  }
  Wrapped parts = WrapAt(line_, kWrapWidth);
  emit(parts.first);
  line_ = std::move(parts.rest);
}

}  // namespace jolto
