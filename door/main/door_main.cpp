// The door's three phases.
#include "door/main/door_main.h"

#include <exception>

#include "common/fatal_error.h"
#include "door/menu/main_menu.h"
#include "door/run/shut_down.h"
#include "door/run/start_up.h"
#include "door/run/upload_flow.h"

namespace jolto {

std::optional<DownloadOutcome> RunDoor(DoorRun& run) {
  if (!run.state.CommandLineMode) return MainMenu(run);
  UploadReplies(run);
  if (run.state.UploadOnly) return std::nullopt;
  return DownloadPacket(run).outcome;
}

int DoorMain(Env& env, LocalConsole& console, const std::vector<std::string>& args,
             const RetryPolicy& retry, SignalWatch* signals) {
  env.SetNoticeSink(&console);
  DoorRun run(env, console, retry);
  if (signals != nullptr) run.io.SetSignalWatch(signals);
  auto end_fatally = [&](const std::string& text) {
    console.LocalNotice(text);
    CleanUpAfterFatal(run);
    console.Flush();
    return kDoorExitFatal;
  };
  try {
    StartUp(run, args);
    const std::optional<DownloadOutcome> last_download = RunDoor(run);
    ShutDown(run, last_download);
  } catch (const FatalErrorException& e) {
    return end_fatally(e.text());
  } catch (const std::exception& e) {
    // A fault of the door itself ends the run as a fatal error does: said locally, the work
    // directory removed, nothing written back.
    return end_fatally(e.what());
  }
  console.Flush();
  return kDoorExitOk;
}

}  // namespace jolto
