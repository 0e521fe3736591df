// Offering the local console to watchers.
#include "door/console/console_offer.h"

namespace jolto {

std::unique_ptr<ConsoleServer> OfferConsole(Env& env, ScreenConsole& console,
                                            const std::string& work_dir) {
  // Holds the console by reference, so the console must outlive any call to it. With 64 keys
  // already waiting it returns false and the new key is not queued.
  auto keys = [&console](LocalKey key) {
    if (console.QueuedKeys() >= kWatchKeyBuffer) return false;
    console.PushKey(key);
    return true;
  };
  std::string why;
  std::unique_ptr<ConsoleServer> server = ConsoleServer::Open(env, work_dir, keys, console, &why);
  if (server == nullptr) console.LocalNotice("No console watching: " + why);
  return server;
}

}  // namespace jolto
