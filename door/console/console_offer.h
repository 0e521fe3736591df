// The door's local console offered to watchers: the console server on the work directory, its
// keys joining the console's own keyboard queue and its notes shown as local notices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "common/host/env.h"
#include "door/console/console_server.h"
#include "door/console/screen_console.h"

namespace jolto {

// Keys that may wait in the console's queue before a watcher's next key is lost.
inline constexpr size_t kWatchKeyBuffer = 64;

// Null, after a local notice saying why, when the socket cannot be made: the door then runs
// unwatched, exactly as it would without this.
std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir);

}  // namespace jolto
