// Offering the local console to watchers.
#include "door/console/console_offer.h"

namespace jolto {

std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir) {
  // The lambda holds the console by reference, so the console must outlive the returned server.
  // With 63 keys queued the next still goes in; with 64 it is refused.
  auto keys = [&console](LocalKey key) {
    if (console.QueuedKeys() >= kWatchKeyBuffer) return false;
    console.PushKey(key);
    return true;
  };
  std::unique_ptr<ConsoleServer> server;
  Status opened = ConsoleServer::Open(env, work_dir, keys, console, &server);
  if (!opened.ok()) console.LocalNotice("No console watching: " + opened.message());
  return server;
}

}  // namespace jolto
