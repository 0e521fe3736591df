// Composing the watcher's screen.
#include "tools/watch/watch_display.h"

#include <algorithm>

namespace jolto {

WatchDisplay::WatchDisplay() {
  shown_.Window(1, 1, kScreenColumns, kScreenRows);
}

void WatchDisplay::ForceRow(int row) {
  if (row >= 1 && row <= kScreenRows) copied_[static_cast<size_t>(row - 1)] = 0;
}

void WatchDisplay::SetLine(std::string text, int row) {
  row = std::clamp(row, 1, kScreenRows);
  if (!text.empty()) text.resize(kScreenColumns, ' ');
  if (text == line_ && row == line_row_) return;
  // The row the line leaves shows the door's own cells again.
  ForceRow(line_row_);
  ForceRow(row);
  line_ = std::move(text);
  line_row_ = row;
}

void WatchDisplay::Update(const VirtualScreen& door) {
  // The drawn screen numbers its own changes, so the terminal view redraws a row exactly when
  // what it shows there changed, whatever the door's numbers were.
  for (int row = 1; row <= kScreenRows; ++row) {
    uint64_t& copied = copied_[static_cast<size_t>(row - 1)];
    if (copied != 0 && copied == door.RowVersion(row)) continue;
    if (row == line_row_ && !line_.empty()) {
      shown_.PutText(1, row, line_, kWatchLineAttr);
    } else {
      for (int column = 1; column <= kScreenColumns; ++column) {
        shown_.PutCell(column, row, door.At(column, row));
      }
    }
    copied = door.RowVersion(row);
  }
  shown_.GotoXY(door.CursorColumn(), door.CursorRow());
  while (shown_.Bells() < door.Bells()) shown_.Write(7);
}

}  // namespace jolto
