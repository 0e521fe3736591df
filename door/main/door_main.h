// The door from its command line to its exit code: start-up, the run, shutdown, and the
// clean-up after a fatal error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/signals.h"
#include "common/program_main.h"
#include "door/console/local_console.h"
#include "door/run/door_run.h"
#include "door/run/download_flow.h"

namespace jolto {

inline constexpr int kDoorExitOk = 0;
inline constexpr int kDoorExitFatal = kProgramExitFatal;

// From the command line: the upload, then (unless upload only) the download. From the BBS:
// the main menu. Returns what the last download came to, none when there was none.
std::optional<DownloadOutcome> RunDoor(DoorRun& run);

// args are the words after the program name. Returns the exit code: 0 after a normal shutdown,
// 255 after a fatal error, which is shown locally and writes nothing back.
// signals, when given, are the host's: a hang-up or stop signal is asked at every online check,
// and the sysop's screen-dump signal is carried out in the door's wait.
int DoorMain(Env& env, LocalConsole& console, const std::vector<std::string>& args,
             const RetryPolicy& retry = {}, SignalWatch* signals = nullptr);

}  // namespace jolto
