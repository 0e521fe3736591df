// The reply message file as a whole: every reply of WorkDir + BbsId + ".MSG" handed to the
// control commands or to posting, damaged blocks searched through one at a time, the file
// deleted after.
#pragma once

#include <string>

#include "door/reply/dupe_table.h"
#include "door/reply/reply_input.h"

namespace jolto {

// path is the reply message file, WorkDir + BbsId + ".MSG" as the unpacker left it. The
// duplicate table is loaded; keys an interrupted import left marked in it are settled first.
// The import ends early when the caller is gone (only where the packet is kept) or the base
// fails; the caller is told how many replies were not posted. Returns the replies posted, those
// not posted, whether the import ended early, and what the replies changed. extension_path,
// when not empty, is the packet's TODOOR.EXT as the unpacker left it; where the sysop allows
// extended packets its area changes come before the replies, and the replies are read as
// extended ones.
ReplyResult ProcessReplyFile(const ReplyInput& in, DupeTable& dupes, const std::string& path,
                             const std::string& extension_path = "");

}  // namespace jolto
