// What the editor tells the sysop about damage in the files it loaded: a Users.Jol whose last
// record was cut short, a Config.Jol holding values out of range, and the question asked before
// such a Config.Jol is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// Each in a window of its own, until a key is pressed; nothing when there is nothing to tell.
void TellLoadedDamage(tk::Terminal& terminal, uint64_t users_cut_off,
                      const std::vector<std::string>& config_out_of_range);

// When Config.Jol held values out of range as it was loaded: says how many of them the record
// still holds and which, and asks; true to write the record as it stands. Without such values,
// true at once.
bool ConfirmConfigSave(tk::Terminal& terminal, size_t held_out_of_range,
                       const ConfigRecord& config);

}  // namespace jolto
