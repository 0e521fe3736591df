// The door's command line: BBS mode, or a named user's run from the sysop's command line.
#pragma once

#include <string>
#include <vector>

namespace jolto {

struct DoorCommandLine {
  // L or U: the user is named here and the BBS's drop files are not read.
  bool CommandLineMode = false;
  // U: only a reply packet is imported.
  bool UploadOnly = false;
  // The words after the letter joined by single blanks, at most 35 characters.
  std::string UserName;
};

// args are the words after the program name; the letter's case does not matter, and any other
// first word (or none) means BBS mode.
DoorCommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace jolto
