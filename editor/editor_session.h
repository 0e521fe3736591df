// What the editor's screens work on for the whole run: the terminal, the configuration being
// edited, the BBS's areas, the open user file and the names listed from it.
#pragma once

#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/user_file.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

struct EditorSession {
  tk::Terminal& terminal;
  ConfigRecord& config;
  const MessageAreas& areas;
  UserFile& users;
  // Entry k-1 is the UserName of record k.
  std::vector<std::string>& user_names;
};

}  // namespace jolto
