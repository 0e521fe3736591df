// The screen files of the sample system: the door's own screens (opening, main menu, options)
// and the BBS's welcome, news, goodbye and bulletin screens, each in an ANSI form (".ANS") and a
// plain form (".ASC"), and the door's help file. Lines end with CR LF.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {

struct DisplayFile {
  std::string name;  // as it lies in the display directory, e.g. "JOL-MENU.ANS"
  std::string bytes;
};

// The bulletin screens the sample's Config.Jol names, in slot order.
inline constexpr std::array<const char*, 2> kBulletinNames{"BULLET1", "BULLET2"};

std::vector<DisplayFile> MakeDisplayFiles(const SampleSystem& system);

}  // namespace jolto::mkbbs
