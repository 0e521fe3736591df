// A reply packet as a whole.
#include "door/reply/reply_import.h"

#include <string>

#include "common/text.h"
#include "door/reply/control_message.h"
#include "door/reply/reply_poster.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;

// The replies the rest of the packet holds, found as the processing would find them, when the
// base has failed and none of them can be posted.
int CountRemainingReplies(ReplyPacket& packet) {
  int replies = 0;
  while (packet.Next()) {
    const RepHeader& header = packet.Header();
    if (ToControlName(header)) {
      packet.Skip(ControlMessageText(header));
    } else if (!packet.Damaged()) {
      ++replies;
      packet.Skip(EntryText::kReply);
    }
  }
  return replies;
}

}  // namespace

ReplyResult ProcessReplies(const ReplyInput& in, DupeTable& dupes, ReplyPacket& packet) {
  ReplyResult result = UnchangedReplyResult(in);
  // Keys an import killed on the way left marked are settled before any reply is looked up, and
  // the caller's figures made good if that import was his.
  dupes.SettleInterrupted(in.base,
                          {in.counts, result.caller.NetmailPending, result.caller.MsgsPosted});

  ReplyPoster poster(in, result, dupes);
  ControlMessages control(in, result);
  packet.ReaderChanges(control);
  // A stretch of damaged entries is searched through one by one, but told (with its pause)
  // once: a file of nothing but damage must not hold the line for half a second a block.
  bool in_damage = false;
  while (packet.Next()) {
    poster.ClearPostingState();
    // A caller gone (the line lost, the door told to stop, the time up) ends the import between
    // two replies, so none is left half written, where the packet stays for another try.
    if (in.packet_kept && !in.progress.CheckOnline()) {
      result.stopped = true;
      break;
    }
    const RepHeader& header = packet.Header();
    if (ToControlName(header)) {
      in_damage = false;
      control.ProcessControlMessage(packet, header);
    } else if (packet.Damaged()) {
      if (!in_damage) {
        in.progress.Line("Grunged message block searching for next good message");
        in.progress.Pause(kAnswerPauseMs);
      }
      in_damage = true;
    } else {
      in_damage = false;
      poster.CheckReply(packet, header);
      if (poster.BaseFailed()) {
        result.stopped = true;
        result.not_posted += CountRemainingReplies(packet);
        break;
      }
    }
  }
  if (result.not_posted > 0) {
    in.progress.Line(NumberText(result.not_posted) + (result.not_posted == 1
                                                          ? " reply was not posted"
                                                          : " replies were not posted"));
    in.progress.Pause(kAnswerPauseMs);
  }
  packet.Close();
  return result;
}

}  // namespace jolto
