// What the caller's screen shows, kept as the bytes that drew it since it was last cleared, so
// that a screen the sysop's chat wiped can be drawn again as it was: the menu, or the question
// with what the caller had typed after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jolto {

class ScreenLog {
 public:
  // At most this much is kept: the older part of a screen that never cleared has scrolled away.
  static constexpr size_t kLimit = 16384;

  // Bytes sent, as the caller's terminal gets them before any translation. An erase of the
  // whole screen (ESC [ 2 J) among them starts the log afresh there.
  void Add(std::string_view bytes);
  void Clear() { bytes_.clear(); }

  // What draws the screen again on a cleared one: everything kept for a caller with ANSI; for
  // a teletype the last lines of a screenful, rows of them, which is what it shows.
  std::string Redraw(bool ansi, size_t rows) const;

 private:
  std::string bytes_;
};

}  // namespace jolto
