// The one way the door runs an archiver or a transfer protocol for the caller: the local screen
// saved and its output rows cleared for the child's own lines, the door's keys, signals and
// watchers served while the child runs without a word to the caller's line, and afterwards the
// screen put back with the status line drawn anew and the caller's checks made.
#pragma once

#include <string>
#include <vector>

#include "door/io/caller_io.h"
#include "door/io/child_run.h"

namespace jolto {

// An archiver (kPacker or kUnpacker) in dir. The caller's line stays the door's and keeps
// draining.
ChildResult RunArchiver(CallerIo& io, ChildRunner& runner, ChildKind kind,
                        const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir);

// A transfer protocol on the caller's line, in dir. Afterwards CheckOnline gives what it held
// back, and whatever the caller's program still sends once the door's has ended is dropped
// until the line has been quiet a moment. Without a line (a caller at the local console) nothing
// runs and the outcome is a caller lost.
ChildResult RunTransfer(CallerIo& io, ChildRunner& runner, const std::string& program,
                        const std::vector<std::string>& args, const std::string& dir,
                        TransferDirection direction);

}  // namespace jolto
