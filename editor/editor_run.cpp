// Start-up and shutdown around the main menu.
#include "editor/editor_run.h"

#include <memory>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/user_file.h"
#include "editor/damaged_files.h"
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
  std::vector<std::string> out_of_range;
  ConfigRecord config = LoadConfigFile(host.env, setup.StartDir, nullptr, &out_of_range);
  MessageAreas areas = LoadMessageAreas(host, setup);
  // The doors' retries: a new user waits, as a door does, while a door on another line holds
  // the lock for adding a caller, rather than ending the editor with every change unsaved.
  UserFile users = OpenUserFile(host.env, UserFilePath(setup.MessageBaseDir), host.retry);
  uint64_t cut_off = 0;
  std::vector<std::string> names = LoadUserNames(users, &cut_off);
  bool save = true;
  {
    std::unique_ptr<tk::Terminal> terminal = tk::OpenCursesTerminal();
    TellLoadedDamage(*terminal, cut_off, out_of_range);
    EditorSession session{*terminal, config, areas, users, names};
    RunMainMenu(session);
    // A file holding what no editor writes may not be this BBS's Config.Jol at all, or one the
    // sysop means to mend from a copy: it is rewritten only when he says so.
    save = ConfirmConfigSave(*terminal, out_of_range.size(), config);
  }
  users.Close();
  if (!save) {
    console << "\n   Config.Jol left as it was\n\n" << std::flush;
    return;
  }
  console << "\n   Writing Config Information to file\n\n" << std::flush;
  SaveConfigFile(host.env, setup.StartDir, config, &host.notice);
}

}  // namespace jolto
