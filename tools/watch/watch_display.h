// What jolto-watch draws: the door's screen as the watcher's copy holds it, with a line of the
// watcher's own (how to detach, or a word from the door) laid over one row until the sysop's
// next key.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/console/virtual_screen.h"

namespace jolto {

// Bright white on blue: nothing the door's status line uses.
inline constexpr uint8_t kWatchLineAttr = 0x1F;

class WatchDisplay {
 public:
  WatchDisplay();

  // The line, padded to the screen's width, over the row (1..25); an empty line shows none.
  void SetLine(std::string text, int row);
  // Brings the drawn screen up to date with the door's: its changed rows, the line, the cursor
  // and the bells.
  void Update(const VirtualScreen& door);
  const VirtualScreen& screen() const { return shown_; }

 private:
  void ForceRow(int row);

  VirtualScreen shown_;
  // The door's row numbers as last copied; 0 is a row to copy whatever it holds.
  std::array<uint64_t, kScreenRows> copied_{};
  std::string line_;
  int line_row_ = kScreenRows;
};

}  // namespace jolto
