// The lists shared by the conference and user screens: areas by number and name, the 26
// networks, and the Yes/No/Ask choosers.
#pragma once

#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/user_file.h"
#include "editor/toolkit/pick_list.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// Item n-1 for area n: the number blank-filled to 4 characters, then the BBS's name of the
// area (none for an area the BBS does not have).
std::vector<std::string> AreaItems(const MessageAreas& areas);

// The window, cells and scroll bar of every list of areas, and of the network list.
tk::PickListLayout AreaListLayout(const std::string& title);

// Marks the areas of the set, and leaves it holding exactly the areas marked.
void PickAreas(tk::Terminal& terminal, const MessageAreas& areas, AreaSet& set);

// "[ Net Status ]": networks A..Z marked from bits 0..25, which the marks then set or clear;
// bits 26 to 31 are not touched.
void PickNetworks(tk::Terminal& terminal, NetworkSet& networks);

// "Yes", "No" or "Ask"; empty for a value outside 0..2.
std::string ChoiceModeText(ChoiceMode mode);

// The three-item chooser with its interior's top-left at the column and row given, the current
// value highlighted; a choice replaces the value, a quit keeps it.
void PickChoiceMode(tk::Terminal& terminal, int col, int row, ChoiceMode& mode);

// "No", "Yes" or "Ask", in that order.
std::string Utf8CallersText(Utf8Callers mode);
// The same chooser for the No/Yes/Ask field of UTF-8 callers, its items in that order.
void PickUtf8Callers(tk::Terminal& terminal, int col, int row, ConfigRecord& config);

}  // namespace jolto
