// Assembly of one QWK message.
#include "door/packet/qwk/qwk_message.h"

#include <string>

namespace jolto {

void QwkMessageBuffer::Begin(const QwkBlock& header) {
  bytes_.assign(header.begin(), header.end());
  cut_ = false;
}

bool QwkMessageBuffer::AppendLine(std::string_view line) {
  if (cut_ || bytes_.size() + line.size() + 1 > kMaxMessageBlocks * kQwkBlockSize) {
    cut_ = true;
    return false;
  }
  bytes_.insert(bytes_.end(), line.begin(), line.end());
  bytes_.push_back(kQwkLineEnd);
  return true;
}

void QwkMessageBuffer::Finish() {
  bytes_.resize(Blocks() * kQwkBlockSize, ' ');
  SetQwkBlockCount(bytes_.data(), Blocks());
}

bool QwkMessageBuffer::AppendTextLine(std::string_view line, bool net_status) {
  static constexpr std::string_view kOriginLabel = " * Origin:";
  if (!net_status || !line.starts_with(kOriginLabel)) return AppendLine(line);
  std::string named = " \xFE Jolto \xFE";
  named.append(line.substr(kOriginLabel.size()));
  return AppendLine(named);
}

}  // namespace jolto
