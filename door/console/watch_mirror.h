// A watcher's copy of a door's local screen, kept up to date by the frames the door sends: the
// rows, the cursor and the bell, with who the caller is and what the door has to say to this
// watcher.
#pragma once

#include <optional>
#include <string>

#include "door/console/console_protocol.h"
#include "door/console/virtual_screen.h"

namespace jolto {

class WatchMirror {
 public:
  enum class Outcome {
    kApplied,  // the screen or the info changed
    kNotice,   // *text is a line for the watcher
    kBye,      // the door ends the watch; *text says why
    kBad,      // contents out of range, or a second info of another version
  };

  WatchMirror();

  // One frame the door's rule allowed.
  Outcome Apply(const WatchFrame& frame, std::string* text);

  const VirtualScreen& screen() const { return screen_; }
  // Nothing until the door's info has come.
  const std::optional<DoorInfo>& info() const { return info_; }

 private:
  VirtualScreen screen_;
  std::optional<DoorInfo> info_;
};

}  // namespace jolto
