// Offering the local console to watchers.
#include "door/io/console_watch.h"

namespace jolto {

// Connects the local console to its watchers, so that keys sent by a watcher end up in the queue
// the console's own keyboard fills. Offer gives up with null at the first missing piece, screen or
// server.
std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir) {
  // Captured by reference: the console must outlive the server that calls this.
  auto keys = [&console](LocalKey key) {
    // Checked before the push: with 63 keys waiting one more goes in, with 64 it is refused.
    if (console.QueuedKeys() >= kWatchKeyBuffer) return false;
    console.PushKey(key);
    return true;
  };
  std::unique_ptr<ConsoleServer> server;
  Status opened = ConsoleServer::Open(env, work_dir, keys, console, &server);
  if (!opened.ok()) console.LocalNotice("No console watching: " + opened.message());
  return server;
}

std::unique_ptr<ConsoleWatch> ConsoleWatch::Offer(Env& env, LocalConsole& console,
                                                  const std::string& work_dir) {
  ScreenConsole* screen = console.Screen();
  if (screen == nullptr) return nullptr;
  std::unique_ptr<ConsoleServer> server = OfferConsole(env, *screen, work_dir);
  if (server == nullptr) return nullptr;
  return std::unique_ptr<ConsoleWatch>(new ConsoleWatch(std::move(server), *screen));
}

}  // namespace jolto
