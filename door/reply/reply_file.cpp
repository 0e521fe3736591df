// The reply message file as a whole.
#include "door/reply/reply_file.h"

#include <memory>
#include <string>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/reply/control_message.h"
#include "door/reply/rep_reader.h"
#include "door/reply/reply_poster.h"

namespace jolto {

// Walks the message file block by block and hands each reply to the control commands or the
// poster. Both receive the same reader, so the loop goes on from wherever they leave it, and both
// were given the one result that is returned once the file is erased.
ReplyResult ProcessReplyFile(const ReplyInput& in, DupeTable& dupes, const std::string& path) {
  const std::string id = in.config.BbsId;
  Env& env = in.host.env;
  std::unique_ptr<File> file;
  CheckIo(env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting " + id + ".Msg");
  // The first block is the packet header, which says nothing the door needs.
  CheckIo(file->Seek(kQwkBlockSize), "Error seeking in " + id + ".Msg");

  RepReader reader(*file);
  ReplyResult result = UnchangedReplyResult(in);
  ReplyPoster poster(in, result, dupes);
  ControlMessages control(in, result);
  while (reader.more()) {
    bool got = reader.NextBlock();
    poster.ClearPostingState();
    if (!got) break;
    RepHeader header = ReadRepHeader(reader.block());
    if (IsControlName(Trim(UpperCase(header.RepToName), ' '))) {
      control.ProcessControlMessage(reader, header);
    } else if (!IsHeaderBlock(reader.block())) {
      // Only this block is given up; a bad header with one bad text block pauses twice, 1000 ms in
      // all.
      in.io.SendLine("Grunged message block searching for next good message");
      in.io.PauseMs(500);
    } else {
      poster.CheckReply(reader, header);
    }
  }

  Status closed = file->Close();
  file.reset();
  // A failed close raises a fatal error here, so the file is not erased.
  CheckIo(closed, "Error closing " + id + ".Msg");
  CheckIo(env.RemoveFile(path), "Error erasing " + id + ".Msg");
  return result;
}

}  // namespace jolto
