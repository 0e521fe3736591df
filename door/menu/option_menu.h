// The caller's option menu (command C) and the request for the help file (command I).
#pragma once

#include "door/run/door_run.h"

namespace jolto {

// Runs the menu until the caller leaves it or goes off line; changes go into the caller's door
// record.
void OptionMenu(DoorRun& run);

// Puts the door's help file into the next packet as bulletin 42, and says so.
void RequestHelpFile(DoorRun& run);

}  // namespace jolto
