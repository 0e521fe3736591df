// CONTROL.DAT and DOOR.ID, the two small text files that tell an offline reader about the BBS,
// the caller and the door.
#pragma once

#include <string>

#include "door/run/door_run.h"

namespace jolto {

// The conference list names every area the caller may read and every area that holds a
// message of this packet (mail found by the personal scan may come from any area): a reader
// shows no message of an area the list leaves out.
PerArea<bool> ConferenceList(const DoorRun& run);

// Writes run.state.WorkDir + "CONTROL.DAT"; called once the export knows the packet's areas.
void WriteControlDat(DoorRun& run);
void WriteDoorId(DoorRun& run);

}  // namespace jolto
