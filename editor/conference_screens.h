// Main menu item 2, the area list and the conference form of the area chosen, and items 7 to
// 11, the fast lists that set one switch for every area at once.
#pragma once

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// The area list; each area chosen gets its form, and the list comes back on the same area.
void EditConferences(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas);

void EditConference(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas,
                    int area);

// The five switches of the fast lists, in menu order.
enum class AreaSwitch { kAllowAnsi, kAllowHiBit, kStripTagLines, kKeepTearLine, kTagToOrigin };

// The marks of the list become the switch of every area, however the list is left.
void EditAreaSwitch(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas,
                    AreaSwitch which);

}  // namespace jolto
