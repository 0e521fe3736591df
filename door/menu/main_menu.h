// The door's main menu for a caller from the BBS, and the countdown before the caller is logged
// off after a download.
#pragma once

#include "door/io/caller_io.h"
#include "door/run/door_run.h"

namespace jolto {

// The menu keys, also the hot keys of its screen.
inline constexpr char kMainMenuKeys[] = "UDCQSGRIA";

// Shows JOL-MENU and carries out the chosen command, until the caller quits, logs off or goes
// off line.
void MainMenu(DoorRun& run);

// Ten seconds counted down on one line. True when the caller aborted the log-off with Esc;
// false when the count ran out, the caller pressed "!" or went off line.
bool LogoffCountdown(CallerIo& io);

}  // namespace jolto
