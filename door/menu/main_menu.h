// The door's main menu for a caller from the BBS.
#pragma once

#include "door/io/caller_io.h"
#include "door/run/door_run.h"

namespace jolto {

// The menu keys, also the hot keys of its screen.
inline constexpr char kMainMenuKeys[] = "UDCQSGRIA";

// Shows JOL-MENU and carries out the chosen command, until the caller quits, logs off or goes
// off line.
void MainMenu(DoorRun& run);

}  // namespace jolto
