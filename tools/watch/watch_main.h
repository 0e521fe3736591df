// jolto-watch's command line: with no argument it lists the doors running on this BBS; with a
// number (a work directory's, or the COMn line a door's caller is on) or a work directory's path
// it attaches to that door's local console.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/program_main.h"

namespace jolto {

inline constexpr ProgramInfo kWatchProgram{
    .name = "jolto-watch",
    .help =
        "Usage: jolto-watch            list the doors running on this BBS\n"
        "       jolto-watch NUMBER     watch the door of work directory NUMBER.JOL, or of\n"
        "                              the caller on line COMn\n"
        "       jolto-watch DIRECTORY  watch the door of that work directory\n"
        "While watching, keys go to the door as though typed at its console; Ctrl-] detaches.\n",
};

// args are the words after the program name, the shared options taken.

int WatchMain(Env& env, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace jolto
