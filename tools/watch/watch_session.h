// jolto-watch attached to one door: the door's screen drawn live on the sysop's terminal, and
// the sysop's keys sent to the door as though typed at its local keyboard, until Ctrl-] detaches
// or the door ends the watch.
#pragma once

#include <string>

#include "common/host/env.h"

namespace jolto {

// Ctrl-]: the one key the door never sees.
inline constexpr uint8_t kDetachKey = 0x1D;

struct WatchEnd {
  int exit_code = 0;    // 0: detached, or the door ended the watch saying why
  std::string message;  // for the sysop once the terminal is given back
};

// label names the door for the sysop ("1976.JOL"). The terminal is the program's own (/dev/tty).
WatchEnd WatchDoor(Env& env, const std::string& socket, const std::string& label);

}  // namespace jolto
