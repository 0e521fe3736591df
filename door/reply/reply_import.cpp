// The reply message file as a whole.
#include "door/reply/reply_file.h"

#include <memory>
#include <string>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/reply/control_message.h"
#include "door/reply/rep_reader.h"
#include "door/reply/reply_poster.h"
#include "door/reply/todoor_ext.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;

// A header's block count fits when it is a count a reply can have; one that claims more
// blocks than follow ends at the end of the file, with the text read so far.
bool CountFits(const RepHeader& header) {
  return header.RepBlockCount >= 0 && header.RepBlockCount <= kMaxRepBlocks;
}

// The replies the rest of the file holds, found as the processing would find them, when the
// base has failed and none of them can be posted.
int CountRemainingReplies(RepReader& reader) {
  int replies = 0;
  while (reader.NextBlock()) {
    RepHeader header = ReadRepHeader(reader.block());
    if (IsControlName(Trim(UpperCase(header.RepToName), ' '))) {
      reader.SkipReplyText(ControlMessageBlocks(header));
    } else if (IsHeaderBlock(reader.block()) && CountFits(header)) {
      ++replies;
      reader.SkipReplyText(header.RepBlockCount);
    }
  }
  return replies;
}

}  // namespace

ReplyResult ProcessReplyFile(const ReplyInput& in, DupeTable& dupes, const std::string& path,
                             const std::string& extension_path) {
  const std::string id = in.config.BbsId;
  Env& env = in.host.env;
  std::unique_ptr<File> file;
  CheckIo(env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting " + id + ".Msg");
  // The first block is the packet header, which says nothing the door needs.
  CheckIo(file->Seek(kQwkBlockSize), "Error seeking in " + id + ".Msg");
  // Keys an import killed on the way left marked are settled before any reply is looked up.
  dupes.SettleInterrupted(in.base);

  RepReader reader(*file);
  ReplyResult result = UnchangedReplyResult(in);
  ReplyPoster poster(in, result, dupes);
  ControlMessages control(in, result);
  if (!extension_path.empty() && in.config.QwkePackets()) {
    ProcessToDoorExt(in, control, result, extension_path);
  }
  // A stretch of damaged blocks is searched through block by block, but told (with its pause)
  // once: a file of nothing but damage must not hold the line for half a second a block.
  bool in_damage = false;
  while (reader.NextBlock()) {
    poster.ClearPostingState();
    // A caller gone (the line lost, the door told to stop, the time up) ends the import between
    // two replies, so none is left half written, where the packet stays for another try.
    if (in.packet_kept && !in.io.CheckOnline()) {
      result.Stopped = true;
      break;
    }
    RepHeader header = ReadRepHeader(reader.block());
    if (IsControlName(Trim(UpperCase(header.RepToName), ' '))) {
      in_damage = false;
      control.ProcessControlMessage(reader, header);
    } else if (!IsHeaderBlock(reader.block()) || !CountFits(header)) {
      if (!in_damage) {
        in.io.SendLine("Grunged message block searching for next good message");
        in.io.PauseMs(kAnswerPauseMs);
      }
      in_damage = true;
    } else {
      in_damage = false;
      poster.CheckReply(reader, header);
      if (poster.BaseFailed()) {
        result.Stopped = true;
        result.NotPosted += CountRemainingReplies(reader);
        break;
      }
    }
  }
  if (result.NotPosted > 0) {
    in.io.SendLine(NumberText(result.NotPosted) +
                   (result.NotPosted == 1 ? " reply was not posted" : " replies were not posted"));
    in.io.PauseMs(kAnswerPauseMs);
  }

  Status closed = file->Close();
  file.reset();
  CheckIo(closed, "Error closing " + id + ".Msg");
  CheckIo(env.RemoveFile(path), "Error erasing " + id + ".Msg");
  return result;
}

}  // namespace jolto
