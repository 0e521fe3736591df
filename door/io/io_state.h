// What caller I/O reads and writes of the run: whether the caller is still there, the time
// limit it checks, and how the door was started.
#pragma once

#include <cstdint>

namespace jolto {

struct DoorIoState {
  // 0: the caller sits at the local console; n: serial port COMn.
  uint8_t RemotePort = 0;
  // Started with L or U for a named user; the BBS's drop files are not read.
  bool CommandLineMode = false;
  // Seconds the caller may stay; 64 bits, so no limit a drop file can give (nor the sysop's
  // minutes on top of it) wraps round.
  int64_t TimeLimitSecs = 0;
  // SecondsNow when the limit started counting.
  int64_t LimitStartSecs = 0;
  // The door's single stop signal: once cleared it stays cleared and every loop winds down.
  bool OnlineFlag = true;
};

}  // namespace jolto
