// jolto-watch's command line: with no argument it lists the doors running on this BBS; with a
// number (a work directory's, or the COMn line a door's caller is on) or a work directory's path
// it attaches to that door's local console.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/host/env.h"

namespace jolto {

int WatchMain(Env& env, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace jolto
