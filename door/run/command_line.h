// The door's command line: BBS mode, or a named user's run from the sysop's command line.
#pragma once

#include <string>
#include <vector>

#include "common/program_main.h"

namespace jolto {

// Only the first word can be an option: the words after L or U are a name, whatever they are.
// A first word other than --help and --version that starts with "--" is a wrong option; any
// other first word but L and U is BBS mode, as a BBS may pass words of its own.
inline constexpr ProgramInfo kDoorProgram{
    .name = "jolto",
    .help =
        "Usage: jolto            for the caller the BBS's drop files describe\n"
        "       jolto L NAME...  the named user's reply packet imported, his packet built\n"
        "       jolto U NAME...  the named user's reply packet imported only\n"
        "The QWK offline-mail door of a RemoteAccess BBS with a Hudson message base.\n"
        "RA names the BBS's system directory; see jolto(1).\n",
    .first_word_only = true,
    .long_options_only = true,
};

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
