// The option menu and the help file request.
#include "door/menu/option_menu.h"

#include "door/io/prompts.h"

namespace jolto {

void OptionMenu(DoorRun& run) {
  // The menu's screen and its settings come with the option menu's own change; until then the
  // caller is back at the main menu at once.
  static_cast<void>(run);
}

void RequestHelpFile(DoorRun& run) {
  CallerIo& io = run.io;
  if (io.UsesAnsi()) {
    io.ClearScreen();
  } else {
    io.SendNewLine();
    io.SendNewLine();
  }
  io.SendNewLine();
  io.SetColor(15);
  run.state.SendHelpFile = true;
  io.SendLine("You have selected to receive help/instructions for Jolto");
  io.SendNewLine();
  io.SendLine("This information will be included in your QWK mail packet");
  io.SendLine("as Bulletin 42 (the answers).");
  io.SendNewLine();
  io.SendLine("Note that this option will automatically be reset to off");
  io.SendLine("for your next use of the Jolto Mail Door");
  io.SendNewLine();
  PressEnter(io);
}

}  // namespace jolto
