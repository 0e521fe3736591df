// Main menu items 3 to 5: the protocol slots, the screen and bulletin file names, and the
// packers callers may choose.
#pragma once

#include "common/config_file.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// The protocol list; each slot chosen gets its form, and the list comes back rebuilt.
void EditProtocols(tk::Terminal& terminal, ConfigRecord& config);
// Slot n, 1..10.
void EditProtocol(tk::Terminal& terminal, ConfigRecord& config, int slot);
void EditScreenNames(tk::Terminal& terminal, ConfigRecord& config);
// Packers 1 to 7; slots 8 to 10 are not touched.
void EditActivePackers(tk::Terminal& terminal, ConfigRecord& config);

}  // namespace jolto
