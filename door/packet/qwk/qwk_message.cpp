// Assembly of one QWK message.
#include "door/packet/qwk/qwk_message.h"

#include <cstring>
#include <optional>
#include <string>

#include "door/packet/message_lines.h"

namespace jolto {

// Assembles a message in one fixed buffer. Begin drops whatever was there, so one object serves
// message after message; lines then go in behind the header, and Finish must come last, as it pads
// the text and sets the final block count.
void QwkMessageBuffer::Begin(const QwkBlock& header) {
  std::memcpy(bytes_.data(), header.data(), header.size());
  size_ = header.size();
  cut_ = false;
}

bool QwkMessageBuffer::AppendLine(std::string_view line) {
  if (cut_ || size_ + line.size() + 1 > kCapacity) {
    cut_ = true;
    return false;
  }
  // One copy of the whole line: every line of every message passes here.
  if (!line.empty()) std::memcpy(bytes_.data() + size_, line.data(), line.size());
  size_ += line.size();
  bytes_[size_++] = kQwkLineEnd;
  return true;
}

void QwkMessageBuffer::Finish() {
  // Blocks() rounds up: 136 bytes used give 2 blocks, so bytes 136 to 255 become blanks.
  const size_t end = Blocks() * kQwkBlockSize;
  std::memset(bytes_.data() + size_, ' ', end - size_);
  size_ = end;
  SetQwkBlockCount(bytes_.data(), Blocks());
}

bool QwkMessageBuffer::AppendTextLine(std::string_view line, bool net_status) {
  // Holds the renamed line until AppendLine has copied it.
  const std::optional<std::string> named = NetStatusOriginLine(line, net_status);
  return AppendLine(named ? std::string_view(*named) : line);
}

}  // namespace jolto
