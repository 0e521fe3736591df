// The door's three phases.
#include "door/run/door_main.h"

#include "common/fatal_error.h"
#include "door/run/download_flow.h"
#include "door/run/shut_down.h"
#include "door/run/start_up.h"
#include "door/run/upload_flow.h"

namespace jolto {

void RunDoor(DoorRun& run) {
  if (run.state.CommandLineMode) {
    UploadReplies(run);
    // U sets UploadOnly and ends after the import; L goes on to build the packet.
    if (!run.state.UploadOnly) DownloadPacket(run);
    return;
  }
  run.console.LocalNotice("The main menu is not part of this version");
}

int DoorMain(Env& env, LocalConsole& console, const std::vector<std::string>& args,
             const RetryPolicy& retry) {
  env.SetNoticeSink(&console);
  // Declared outside the try so the handler can still pass a half-finished run to
  // CleanUpAfterFatal.
  DoorRun run(env, console, retry);
  try {
    StartUp(run, args);
    RunDoor(run);
    // A fatal error in either earlier phase skips this, so LastRead.Bbs is not written back.
    ShutDown(run);
  } catch (const FatalErrorException& e) {
    console.LocalNotice(e.text());
    CleanUpAfterFatal(run);
    console.Flush();
    return kDoorExitFatal;
  }
  console.Flush();
  return kDoorExitOk;
}

}  // namespace jolto
