// The top of an extended reader's reply text, which may give the fields the header cuts whole:
// "To:", "From:" and "Subject:" lines, each once and in any order, closed by an empty line.
// Such lines are held, unconverted, until the empty line shows they are a block; lines that make
// none are text after all and are converted as the rest is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/reply/reply_packet.h"

namespace jolto {

class ExtendedTextTop {
 public:
  ExtendedTextTop(const ReplyPacket::CharHandler& convert,
                  const ReplyPacket::LineConsumer& consumer,
                  const ReplyPacket::FieldsConsumer& fields)
      : convert_(convert), consumer_(consumer), fields_(fields) {}

  // A character of the text as it is read: left as it is while it may belong to the block.
  uint8_t Char(uint8_t c) const;
  // A whole line of the text.
  void Line(const std::string& line);
  // The text is over: lines still held are text.
  void End();

 private:
  uint8_t Converted(uint8_t c) const { return convert_ ? convert_(c) : c; }
  bool HoldFieldLine(const std::string& line);
  void ReleaseHeldLines();

  const ReplyPacket::CharHandler& convert_;
  const ReplyPacket::LineConsumer& consumer_;
  const ReplyPacket::FieldsConsumer& fields_;
  bool top_ = true;
  std::vector<std::string> held_lines_;
  std::optional<std::string> to_, from_, subject_;
};

}  // namespace jolto
