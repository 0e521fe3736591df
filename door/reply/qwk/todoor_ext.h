// TODOOR.EXT, which an extended (QWKE) reader puts into its reply packet beside the message
// file: the areas the caller added or dropped in the reader, one line "AREA <conference>
// <flags>" each.
#pragma once

#include <string>

#include "common/host/env.h"
#include "door/reply/control_message.h"

namespace jolto {

// For a sysop who allows extended packets: the reader has shown that it speaks the extension,
// so the caller's packets are extended from now on; then each line whose flags hold a, p or g
// adds its area and each whose flags hold D drops it, as the ADD and DROP control messages do
// and with their lines. Lines that are not such a line (another identifier, a word too many or
// too few, no area 1..200, both or neither kind of flag, control characters, more than 255
// characters) change nothing, and the rest of the file is still read.
void ProcessToDoorExt(Env& env, ControlMessages& control, const std::string& path);

}  // namespace jolto
