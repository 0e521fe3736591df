// The editor's main menu: twelve items, each opening its screen, until Quit or Esc.
#pragma once

#include "editor/editor_session.h"

namespace jolto {

// Returns when the sysop leaves the menu, by Quit or by the quit command alike.
void RunMainMenu(EditorSession& session);

}  // namespace jolto
