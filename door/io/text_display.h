// Screen files shown to the caller byte for byte, cut short by a hot key: menus, the opening
// screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/host/host.h"
#include "door/io/caller_io.h"

namespace jolto {

// Redraws the status line, then sends the file's bytes unchanged (ANSI sequences included,
// whatever the caller's terminal), in blocks of 256, until its end, until the caller goes off
// line, or until a key of hot_keys (compared as typed) arrives between two blocks; other keys
// are thrown away. Returns that key, or 0. A file that cannot be opened or read is noted locally
// only; the caller sees nothing of it.
uint8_t DisplayTextFile(Host& host, CallerIo& io, const std::string& path,
                        std::string_view hot_keys);

}  // namespace jolto
