// The door's local console offered to watchers: the console server on the work directory, its
// keys joining the console's own keyboard queue and its notes shown as local notices.
//
// What the door's run does with it, in BBS mode only:
//   - at start-up, once the work directory exists: server = OfferConsole(env, console, WorkDir);
//   - once the caller is known: server->SetCaller(the caller's name, RemotePort);
//   - in every wait (the caller's line, a child program, a pause, the chat): Publish before it,
//     AddPollItems into it, Service after it, beside the console's own three calls;
//   - at shutdown, after the farewell lines: reset the server, which tells every watcher the
//     door has ended and removes the socket (RemoveWorkDir would remove it too).
// A null server changes nothing: the door runs unwatched, exactly as it would without this.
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

// Null, after a local notice saying why, when the socket cannot be made.
std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir);

}  // namespace jolto
