// Whether the terminal type TERM names is one this host can draw on.
#pragma once

#include <string>

namespace jolto {

// Looks the type up for the terminal open on fd, keeping nothing of it. False, with the reason
// in *why, when there is no such type or no terminal database.
bool TerminalTypeKnown(int fd, std::string* why);

}  // namespace jolto
