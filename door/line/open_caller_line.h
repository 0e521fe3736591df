// The caller's line for COMn, as JOLTO_COM<n> describes it on this host.
#pragma once

#include <memory>

#include "common/host/env.h"
#include "common/host/notice.h"
#include "door/line/caller_line.h"

namespace jolto {

// com_port is n of COMn (1..9). A value that is malformed, or names no line that opens, gives
// one local notice naming the variable and the reason, and a line without carrier: the door
// then ends the call normally, as it would with no serial driver.
std::unique_ptr<CallerLine> OpenCallerLine(Env& env, NoticeSink& notice, int com_port);

}  // namespace jolto
