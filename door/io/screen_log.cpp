// The screen's bytes since it was last cleared.
#include "door/io/screen_log.h"

#include <algorithm>

namespace jolto {

namespace {

constexpr std::string_view kEraseScreen = "\x1b[2J";

}  // namespace

void ScreenLog::Add(std::string_view bytes) {
  // An erase split between two sends is found across them.
  const size_t from =
      bytes_.size() >= kEraseScreen.size() - 1 ? bytes_.size() - (kEraseScreen.size() - 1) : 0;
  bytes_.append(bytes);
  const size_t erase = std::string_view(bytes_).substr(from).rfind(kEraseScreen);
  if (erase != std::string_view::npos) bytes_.erase(0, from + erase);
  if (bytes_.size() > kLimit) {
    // Half of it stays, from the start of a line where there is one.
    size_t cut = bytes_.size() - kLimit / 2;
    const size_t line = bytes_.find('\n', cut);
    if (line != std::string::npos) cut = line + 1;
    bytes_.erase(0, cut);
  }
}

std::string ScreenLog::Redraw(bool ansi, size_t rows) const {
  if (ansi) return bytes_;
  // The line the cursor is on counts as one of the rows.
  size_t start = bytes_.size();
  for (size_t n = 0; n < std::max<size_t>(rows, 1); ++n) {
    const size_t line_end = start == 0 ? std::string::npos : bytes_.rfind('\n', start - 1);
    if (line_end == std::string::npos) return bytes_;
    start = line_end;
  }
  return bytes_.substr(start + 1);
}

}  // namespace jolto
