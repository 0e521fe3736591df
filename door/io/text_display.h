// Screen files shown to the caller byte for byte: menus, the opening screen.
#pragma once

#include <string>

#include "common/host/host.h"
#include "door/io/caller_io.h"

namespace jolto {

// Sends the file's bytes unchanged (ANSI sequences included, whatever the caller's terminal),
// in blocks of 256, until its end or until the caller goes off line. A file that cannot be
// opened or read is noted locally only; the caller sees nothing of it.
void DisplayTextFile(Host& host, CallerIo& io, const std::string& path);

}  // namespace jolto
