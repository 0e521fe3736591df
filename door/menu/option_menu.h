// The caller's own packet settings on line: the option menu (command C) from the sysop's JOL-CFG
// screen, within the limits the sysop set in Config.Jol, and the request for the help file
// (command I). Every change goes into the caller's record in memory, which the run writes back
// to Users.Jol at its end.
#pragma once

#include <string>

#include "common/config_file.h"
#include "common/host/host.h"
#include "common/user_file.h"
#include "door/io/caller_io.h"
#include "door/run/door_run.h"

namespace jolto {

// Until the caller quits with Q or goes off line. display_dir is the BBS's DisplayFileDir,
// where the menu screen JOL-CFG lies.
void OptionMenu(Host& host, CallerIo& io, const std::string& display_dir,
                const ConfigRecord& config, UserRecord& user);
// Command C of the main menu: the same for the run's caller.
void OptionMenu(DoorRun& run);

// Command I: puts the door's help file into the next packet as bulletin 42, and says so.
void RequestHelpFile(DoorRun& run);

}  // namespace jolto
