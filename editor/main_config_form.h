// Main menu item 1: the form of every scalar setting of the configuration.
#pragma once

#include "common/config_file.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// Runs the form on the record; the packet id is stored in upper case.
void EditMainConfig(tk::Terminal& terminal, ConfigRecord& config);

}  // namespace jolto
