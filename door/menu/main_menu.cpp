// The main menu and its nine commands.
#include "door/menu/main_menu.h"

#include <string>

#include "door/io/prompts.h"
#include "door/io/text_display.h"
#include "door/menu/area_selection.h"
#include "door/menu/option_menu.h"
#include "door/run/download_flow.h"
#include "door/run/upload_flow.h"

namespace jolto {

namespace {

// Runs the caller's menu session: MainMenu shows the menu, takes one key and hands it to Dispatch,
// again and again until a command sets QuitFlag or the caller is off line. The commands share the
// run's state, and a download's outcome travels back through Dispatch to MainMenu's caller.
void LogOffQuestion(DoorRun& run) {
  CallerIo& io = run.io;
  io.ClearScreen();
  io.SendNewLine();
  io.SendNewLine();
  bool yes = true;
  AskYesNo(io, "Do you really want to log off", &yes, ChoiceMode::kAsk);
  if (yes) {
    run.state.QuitFlag = true;
    io.HangUp();
  }
}

// The download's outcome when the command made one.
std::optional<DownloadOutcome> Dispatch(DoorRun& run, uint8_t choice) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  switch (choice) {
    case 'U':
      state.AutoMode = false;
      if (TakesReplies(run.user)) {
        UploadReplies(run);
      } else {
        io.SendNewLine();
        io.SendNewLine();
        io.SendLine("Uploads not supported for this mail packet type");
        PressEnter(io);
      }
      break;
    case 'D':
      state.AutoMode = false;
      return DownloadPacket(run).outcome;
    case 'C':
      OptionMenu(run);
      break;
    case 'Q':
      state.QuitFlag = true;
      break;
    case 'S':
      SelectAreas(run);
      break;
    case 'G':
      LogOffQuestion(run);
      break;
    case 'R':
      ResetAllPointers(run);
      break;
    case 'I':
      RequestHelpFile(run);
      break;
    case 'A': {
      // Set before both transfers, so the upload and the download run with it on; U and D switch
      // it off again.
      state.AutoMode = true;
      if (TakesReplies(run.user)) {
        bool upload = true;
        AskYesNo(io, "Do you have a " + ReplyPacketName(run) + " file to Upload? ", &upload,
                 ChoiceMode::kAsk);
        if (upload) UploadReplies(run);
      }
      return DownloadPacket(run).outcome;
    }
    default:
      // Enter, or nothing because the caller went off line.
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DownloadOutcome> MainMenu(DoorRun& run) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  std::optional<DownloadOutcome> last_download;
  // A flag still set from before would end the loop before the menu is shown once.
  state.QuitFlag = false;
  while (!state.QuitFlag && state.OnlineFlag) {
    const ShownScreen shown =
        ShowScreen(run.host, io, run.bbs.Config.DisplayFileDir, "JOL-MENU", kMainMenuKeys);
    uint8_t choice = shown.key;
    if (!shown.found) {
      io.SendStr("Press \"Q\": Jol-Menu screen file not found!");
      choice = 0;
    }
    io.SendNewLine();
    // A key that came back with the screen is used at once; only 0 waits here. Enter is accepted
    // too, matches no command in Dispatch and so just shows the menu again.
    if (choice == 0) choice = WaitHotKey(io, std::string(kMainMenuKeys) + "\r");
    // Commands without a download leave the earlier outcome in place: D, S, Q returns D's outcome,
    // while a second D replaces it.
    if (std::optional<DownloadOutcome> download = Dispatch(run, choice)) last_download = download;
  }
  return last_download;
}

}  // namespace jolto
