// The local console offered to the sysop's watchers (jolto-watch) while a caller from the BBS
// uses the door: the console server on the work directory, its keys joining the console's own
// keyboard queue and its notes shown as local notices, served in the door's one wait.
//
// What the door's run does with it, in BBS mode only:
//   - at start-up, once the work directory exists: watch = ConsoleWatch::Offer(env, console,
//     WorkDir), then, once the caller is known, watch->SetCaller(the caller's name, RemotePort)
//     and the watch made the wait partner of the caller's I/O;
//   - in every wait (the caller's line, a child program, a pause, the chat) the wait brings the
//     watchers up to date before it, polls their sockets in it and serves them after it;
//   - at shutdown, after the farewell lines: the watch reset, which tells every watcher the door
//     has ended and removes the socket (RemoveWorkDir would remove it too).
// No watch changes nothing: the door runs unwatched, exactly as it would without this.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "door/console/console_server.h"
#include "door/console/local_console.h"
#include "door/console/screen_console.h"
#include "door/io/caller_io.h"

namespace jolto {

// Keys that may wait in the console's queue before a watcher's next key is lost.
inline constexpr size_t kWatchKeyBuffer = 64;

// The console server for the screen console, its keys queued as the console's own. Null, after
// a local notice saying why, when the socket cannot be made.
std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir);

class ConsoleWatch : public WaitPartner {
 public:
  // Null when the console keeps no screen, or when the socket cannot be made (then said
  // locally): the door runs unwatched.
  static std::unique_ptr<ConsoleWatch> Offer(Env& env, LocalConsole& console,
                                             const std::string& work_dir);

  void SetCaller(const std::string& name, uint8_t remote_port) {
    server_->SetCaller(name, remote_port);
  }

  void BeforeWait() override { server_->Publish(screen_.screen()); }
  void AddPollItems(std::vector<PollItem>* items) override { server_->AddPollItems(items); }
  void AfterWait() override { server_->Service(); }

 private:
  ConsoleWatch(std::unique_ptr<ConsoleServer> server, ScreenConsole& screen)
      : server_(std::move(server)), screen_(screen) {}

  std::unique_ptr<ConsoleServer> server_;
  ScreenConsole& screen_;
};

}  // namespace jolto
