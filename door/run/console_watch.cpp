// Offering the local console to watchers.
#include "door/run/console_watch.h"

#include "door/console/console_offer.h"

namespace jolto {

std::unique_ptr<ConsoleWatch> ConsoleWatch::Offer(Env& env, LocalConsole& console,
                                                  const std::string& work_dir) {
  ScreenConsole* screen = console.Screen();
  if (screen == nullptr) return nullptr;
  std::unique_ptr<ConsoleServer> server = OfferConsole(env, *screen, work_dir);
  if (server == nullptr) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it. The watch keeps a reference
  // to the console's screen, so the console must outlive the watch.
  return std::unique_ptr<ConsoleWatch>(new ConsoleWatch(std::move(server), *screen));
}

}  // namespace jolto
