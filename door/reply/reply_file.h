// The reply message file as a whole: every reply of WorkDir + BbsId + ".MSG" handed to the
// control commands or to posting, damaged blocks skipped one at a time, the file deleted after.
#pragma once

#include <string>

#include "door/reply/dupe_table.h"
#include "door/reply/reply_input.h"

namespace jolto {

// path is the reply message file, WorkDir + BbsId + ".MSG" as the unpacker left it. The
// duplicate table is loaded. Returns the number of replies posted and what they changed.
ReplyResult ProcessReplyFile(const ReplyInput& in, DupeTable& dupes, const std::string& path);

}  // namespace jolto
