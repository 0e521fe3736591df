// Line rules of the exported message text.
#include "door/packet/message_lines.h"

#include "common/text.h"

namespace jolto {
namespace {

constexpr uint8_t kControlChar = 0x01;
constexpr size_t kWrapWidth = 78;
// A line is wrapped once it grows past this, so a stored line of any length is cut up.
constexpr size_t kMaxHeldLine = 88;

}  // namespace

void MessageLineSplitter::Put(uint8_t c) {
  switch (c) {
    case 0x00:
    case 0x0A:
    case 0x8D:  // soft carriage return
      return;
    case 0x0D:
      if (in_control_line_) {
        in_control_line_ = false;  // nothing of it was held
      } else {
        if (line_.empty()) line_ = " ";
        EmitLine();
        EmitLine();
      }
      at_line_start_ = true;
      return;
    default:
      break;
  }
  if (at_line_start_) {
    at_line_start_ = false;
    in_control_line_ = c == kControlChar;
  }
  if (in_control_line_) return;
  line_.push_back(static_cast<char>(c));
  if (line_.size() > kMaxHeldLine) EmitLine();
}

void MessageLineSplitter::Finish() {
  in_control_line_ = false;
  EmitLine();
  EmitLine();
  at_line_start_ = true;
}

void MessageLineSplitter::EmitLine() {
  Wrapped parts = WrapAt(line_, kWrapWidth);
  if (!parts.first.empty() && static_cast<uint8_t>(parts.first[0]) != kControlChar) {
    sink_(parts.first);
  }
  line_ = std::move(parts.rest);
}

}  // namespace jolto
