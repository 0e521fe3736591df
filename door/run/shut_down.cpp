// Shutdown in its fixed order.
#include "door/run/shut_down.h"

#include "common/last_read.h"
#include "door/run/banner.h"
#include "door/run/work_dir.h"

namespace jolto {

void ShutDown(DoorRun& run, std::optional<DownloadOutcome> last_download) {
  DoorState& state = run.state;
  state.ErrorFlag = last_download && DownloadFailed(*last_download);
  if (!state.ErrorFlag) {
    WriteLastRead(run.host, run.bbs, state.CallerRecordIndex, state.LastReadNext.Values());
  }
  run.base->CloseMessageBase();
  if (state.CommandLineMode) {
    WriteBbsUser(run.host, run.bbs, state.CallerRecordIndex, run.exit_info.ExitUser);
  } else {
    WriteExitInfo(*run.exit_info_file, run.exit_info, run.base->NetmailEntered(),
                  run.base->EchomailEntered());
  }
  run.users.WriteBackDoorUser(run.env, run.user);

  if (!EmptyWorkDir(run.env, state.WorkDir)) run.console.LocalNotice("Unknown error");
  RemoveWorkDir(run.host, state.WorkDir);
  state.WorkDir.clear();

  CallerIo& io = run.io;
  // A call ended by the time, his idleness or the sysop's hang-up may find the caller still
  // there: he gets the farewell too. A lost carrier gets nothing.
  io.AllowLastWords();
  io.SetLineCount(1);
  io.SetColor(15);
  io.SendNewLine();
  io.SendLine("Thank You For Using Jolto");
  io.SendNewLine();
  io.SendLine(kFarewellBannerLine);
  io.SendLine(kSecondBannerLine);
  io.SendNewLine();

  // The farewell reaches the caller before the line is given back.
  if (run.line != nullptr) {
    io.DrainOutput();
    run.line->ComDeinit();
  }
  EndWatch(run);
}

void EndWatch(DoorRun& run) {
  // The watchers are told the door has ended, and the socket goes.
  run.io.SetWaitPartner(nullptr);
  run.watch.reset();
}

void CleanUpAfterFatal(DoorRun& run) {
  EndWatch(run);
  if (run.state.WorkDir.empty()) return;
  RemoveWorkDir(run.host, run.state.WorkDir);
  run.state.WorkDir.clear();
}

}  // namespace jolto
