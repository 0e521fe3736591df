// The door's main menu for a caller from the BBS.
#pragma once

#include <optional>

#include "door/run/door_run.h"
#include "door/run/download_flow.h"

namespace jolto {

// The menu keys, also the hot keys of its screen.
inline constexpr char kMainMenuKeys[] = "UDCQSGRIA";

// Shows JOL-MENU and carries out the chosen command, until the caller quits, logs off or goes
// off line. Returns what the last download came to, none when the caller made none.
std::optional<DownloadOutcome> MainMenu(DoorRun& run);

}  // namespace jolto
