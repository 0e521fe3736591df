// Applying the door's frames to a watcher's copy of its screen.
#include "door/console/watch_mirror.h"

namespace jolto {

WatchMirror::WatchMirror() {
  // The cursor may stand anywhere on the door's screen, the status line included.
  screen_.Window(1, 1, kScreenColumns, kScreenRows);
}

// A frame of kBad leaves the mirror as it was, since each range or version check returns before
// anything is stored. *text is written only for kNotice and kBye.
WatchMirror::Outcome WatchMirror::Apply(const WatchFrame& frame, std::string* text) {
  const std::string& p = frame.payload;
  switch (static_cast<DoorMessage>(frame.type)) {
    case DoorMessage::kInfo: {
      DoorInfo info = DecodeInfo(frame);
      // The first info is taken whatever its version; a later one may replace it only with the
      // same version.
      if (info_.has_value() && info.version != info_->version) return Outcome::kBad;
      info_ = std::move(info);
      return Outcome::kApplied;
    }
    case DoorMessage::kRow: {
      const int row = static_cast<uint8_t>(p[0]);
      if (row < 1 || row > kScreenRows) return Outcome::kBad;
      for (int column = 1; column <= kScreenColumns; ++column) {
        // Byte 0 is the row number and two bytes per cell follow, character then attribute: column
        // 1 is at bytes 1 and 2, column 80 at 159 and 160.
        const size_t at = 1 + 2 * static_cast<size_t>(column - 1);
        const Cell cell{static_cast<uint8_t>(p[at]), static_cast<uint8_t>(p[at + 1])};
        if (!(screen_.At(column, row) == cell)) screen_.PutCell(column, row, cell);
      }
      return Outcome::kApplied;
    }
    case DoorMessage::kCursor: {
      const int column = static_cast<uint8_t>(p[0]);
      const int row = static_cast<uint8_t>(p[1]);
      if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) {
        return Outcome::kBad;
      }
      // GotoXY counts from the window's corner, which matches screen positions only because the
      // constructor's window covers the whole screen.
      screen_.GotoXY(column, row);
      return Outcome::kApplied;
    }
    case DoorMessage::kBell:
      screen_.Write(7);
      return Outcome::kApplied;
    case DoorMessage::kNotice:
      *text = p;
      return Outcome::kNotice;
    case DoorMessage::kBye:
      *text = p;
      return Outcome::kBye;
  }
  return Outcome::kBad;
}

}  // namespace jolto
