// The caller's choice of message areas (command S) and the reset of every selected area's
// last-read pointer (command R).
#pragma once

#include "door/run/door_run.h"

namespace jolto {

void SelectAreas(DoorRun& run);
void ResetAllPointers(DoorRun& run);

}  // namespace jolto
