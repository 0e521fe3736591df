// Line rules of the exported message text.
#include "door/packet/message_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

bool IsSpecial(uint8_t c) {
  return IsIgnored(c) || c == 0x0D;
}

// Sixteen characters compared at once; the compiler makes vector instructions of it where the
// machine has them.
using Chars16 = uint8_t __attribute__((vector_size(16)));

// The position of the next character that ends a run of ordinary text (an ignored one or the
// carriage return), or the size. Every character of every exported message passes this test,
// so it looks at sixteen at a time: each lane of the comparison is all ones where a special
// character stands, and the lowest set bit of the first half that has one gives its position.
size_t FindSpecial(std::string_view text, size_t from) {
  size_t i = from;
  for (; i + 16 <= text.size(); i += 16) {
    Chars16 v;
    std::memcpy(&v, text.data() + i, 16);
    const Chars16 special = (v == 0x0D) | (v == 0x0A) | (v == 0x00) | (v == 0x8D);
    uint64_t half[2];
    std::memcpy(half, &special, 16);
    if (half[0] != 0) return i + static_cast<size_t>(std::countr_zero(half[0])) / 8;
    if (half[1] != 0) return i + 8 + static_cast<size_t>(std::countr_zero(half[1])) / 8;
  }
  while (i < text.size() && !IsSpecial(static_cast<uint8_t>(text[i]))) ++i;
  return i;
}

}  // namespace

size_t MessageLineSplitter::PutWholeLines(std::string_view text, size_t i) {
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 0x0D) {
      // An empty stored line is a line holding one blank.
      sink_(" ");
      ++i;
      continue;
    }
    if (c == kControlChar) {
      // Dropped whole from the text, up to its carriage return, and handed whole to the
      // control sink; one that runs on into the next piece is left to the general rules.
      const size_t cr = text.find('\r', i);
      if (cr == std::string_view::npos) break;
      if (control_sink_) control_sink_->ControlLine(text.substr(i + 1, cr - i - 1));
      i = cr + 1;
      continue;
    }
    if (IsIgnored(c)) break;
    const size_t end = FindSpecial(text, i);
    if (end == text.size() || text[end] != '\r' || end - i > kWrapWidth) break;
    sink_(text.substr(i, end - i));
    i = end + 1;
  }
  return i;
}

void MessageLineSplitter::Put(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (at_line_start_ && line_.empty() && !in_control_line_) {
      i = PutWholeLines(text, i);
      if (i == text.size()) break;
    }
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (in_control_line_ && c != 0x0D) {
      // Nothing of a control line goes into the text; skip to its end.
      const size_t cr = text.find('\r', i);
      if (control_sink_) control_.append(text.substr(i, cr - i));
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
        EndControlLine();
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
      if (in_control_line_) {
        control_.clear();
        ++i;
        continue;
      }
    }
    // A run of ordinary characters, appended in pieces so that a line is wrapped as soon as it
    // grows past the held length.
    size_t end = FindSpecial(text, i);
    while (i < end) {
      size_t take = std::min(end - i, kMaxHeldLine + 1 - line_.size());
      line_.append(text.substr(i, take));
      i += take;
      if (line_.size() > kMaxHeldLine) EmitLine();
    }
  }
}

void MessageLineSplitter::EndControlLine() {
  in_control_line_ = false;
  if (control_sink_) control_sink_->ControlLine(control_);
}

void MessageLineSplitter::Finish() {
  if (in_control_line_) EndControlLine();
  EmitLine();
  EmitLine();
  at_line_start_ = true;
}

void MessageLineSplitter::Emit(std::string_view part) {
  if (!part.empty() && static_cast<uint8_t>(part[0]) != kControlChar) sink_(part);
}

void MessageLineSplitter::EmitLine() {
  if (line_.size() <= kWrapWidth) {  // nothing to cut, so no copies
    Emit(line_);
    line_.clear();
    return;
  }
  const size_t cut = WrapPoint(line_, kWrapWidth);
  Emit(std::string_view(line_).substr(0, cut));
  line_.erase(0, cut);
}

std::optional<std::string> NetStatusOriginLine(std::string_view line, bool net_status) {
  static constexpr std::string_view kOriginLabel = " * Origin:";
  if (!net_status || !line.starts_with(kOriginLabel)) return std::nullopt;
  std::string named = " \xFE Jolto \xFE";
  named.append(line.substr(kOriginLabel.size()));
  return named;
}

std::string_view MonthName(std::string_view post_date) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (post_date.size() < 2) return "???";
  int month = 0;
  for (size_t i = 0; i < 2; ++i) {
    char c = post_date[i];
    if (c < '0' || c > '9') return "???";
    month = month * 10 + (c - '0');
  }
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

bool AddsTearLines(const HudsonMsgHdr& header, const RaMessageArea& area, bool net_status) {
  return net_status && (header.MsgAttr & kMsgLocal) != 0 && !area.AddOriginLine();
}

std::string TearOriginLine(const RaMessageArea& area) {
  return " \xFE JOLTO \xFE " + area.OriginLine;
}

}  // namespace jolto
