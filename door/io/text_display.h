// Screen files shown to the caller byte for byte, cut short by a hot key (menus, the opening
// screen), and the BBS's display screens found in their ANSI or plain form.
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

struct LocatedScreen {
  bool found = false;
  std::string file_name;  // base name and extension, as a packet's copy is called
  std::string path;       // in the display directory
};

// An ANSI caller gets name.ANS, or name.ASC when there is no ANSI form; any other caller only
// name.ASC; an empty name finds nothing. display_dir is the BBS's DisplayFileDir.
LocatedScreen LocateScreen(Env& env, const std::string& display_dir, const std::string& name,
                           bool ansi);

struct ShownScreen {
  bool found = false;
  // The hot key that cut the display short, or 0.
  uint8_t key = 0;
};

// Locates the screen for the caller and, when found, shows it with the hot keys; the caller tells
// a missing screen from a display that ended without a key by found.
ShownScreen ShowScreen(Host& host, CallerIo& io, const std::string& display_dir,
                       const std::string& name, std::string_view hot_keys);

}  // namespace jolto
