// LineReader: buffered text lines, carriage return ends a line, line feeds are dropped.
#include "common/line_reader.h"

#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {

bool LineReader::Open(const std::string& path) {
  if (!OpenWithRetry(host_.env, path, OpenMode::kRead, ShareMode::kDenyNone, host_.retry, &file_)) {
    file_.reset();
    return false;
  }
  Fill();
  line_read_ = held_ > 0;
  return true;
}

// A read error ends the text as the end of the file does.
void LineReader::Fill() {
  held_ = 0;
  pos_ = 0;
  if (!file_ || !file_->Read(buffer_.data(), buffer_.size(), &held_).ok()) held_ = 0;
}

uint8_t LineReader::NextChar() {
  if (held_ == 0) return 0;
  uint8_t c = buffer_[pos_++];
  if (pos_ >= held_) Fill();
  return c;
}

std::string LineReader::ReadLine() {
  std::string line;
  line_read_ = false;
  while (line.size() < kMaxLine) {
    uint8_t c = NextChar();
    if (c == '\r') {
      line_read_ = true;
      break;
    }
    if (c == '\n') continue;
    if (c == 0) break;
    line.push_back(static_cast<char>(c));
    line_read_ = true;
  }
  return line;
}

void LineReader::Close() {
  if (!file_) return;
  Status s = file_->Close();
  file_.reset();
  CheckIo(s, "Error closing Text File");
}

}  // namespace jolto
