// Start-up and shutdown around the main menu.
#include "editor/editor_run.h"

#include <memory>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/user_file.h"
#include "editor/editor_session.h"
#include "editor/main_menu.h"
#include "editor/toolkit/curses_terminal.h"
#include "editor/user_screens.h"

namespace jolto {

void RunEditor(Host& host, std::ostream& console) {
  console << "Please wait while configuration info is loaded\n"
          << "Jolto Version 1.02 - Compiled on 11/02/91\n"
          << std::flush;
  BbsSetup setup = LoadBbsSetup(host);
  ConfigRecord config = LoadConfigFile(host.env, setup.StartDir);
  MessageAreas areas = LoadMessageAreas(host, setup);
  // The doors' retries: a new user waits, as a door does, while a door on another line holds
  // the lock for adding a caller, rather than ending the editor with every change unsaved.
  UserFile users = OpenUserFile(host.env, UserFilePath(setup.MessageBaseDir), host.retry);
  std::vector<std::string> names = LoadUserNames(users);
  {
    std::unique_ptr<tk::Terminal> terminal = tk::OpenCursesTerminal();
    EditorSession session{*terminal, config, areas, users, names};
    RunMainMenu(session);
  }
  users.Close();
  console << "\n   Writing Config Information to file\n\n" << std::flush;
  SaveConfigFile(host.env, setup.StartDir, config);
}

}  // namespace jolto
