// The door's start-up: the BBS's picture, the door's configuration, the work directory, the
// caller identified, the caller's door record, area rights, the message base and pointers.
#pragma once

#include <string>
#include <vector>

#include "door/run/door_run.h"

namespace jolto {

// args are the words after the program name. Every failure ends the run through FatalError.
void StartUp(DoorRun& run, const std::vector<std::string>& args);

}  // namespace jolto
