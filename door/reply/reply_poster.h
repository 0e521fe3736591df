// Posting one reply: where it may go (moved to the default area, with the reason written into
// it, when it may not go where it was addressed), netmail addressing and charging, the text
// converted for the target area with its tag, tear and origin lines, and the bookkeeping of a
// posted reply (progress line, log line, the caller's counters and pointers).
#pragma once

#include <cstdint>
#include <string>

#include "door/reply/dupe_table.h"
#include "door/reply/netmail_address.h"
#include "door/reply/rep_header.h"
#include "door/reply/reply_input.h"
#include "door/reply/reply_packet.h"
#include "door/reply/reply_pointer.h"

namespace jolto {

enum MoveReason : uint16_t {
  kNotMoved = 0,
  kMoveInvalidArea = 1,
  kMoveDuplicate = 2,
  kMoveNoWriteAccess = 3,
  kMovePrivateNotAllowed = 4,
  kMovePublicNotAllowed = 5,
  kMoveNoNetmailCredit = 6,
};

// " * Origin: " + the area's origin line (the BBS's default when the area has none) and its
// address, at most 79 characters.
std::string OriginText(MessageAreas& areas, const RaConfig& config, int area);
// The address of the area: entry AddressIndex of the system's addresses.
const NodeAddress& AreaAddress(const RaConfig& config, const RaMessageArea& area);

// Lines of a reply's text that begin with character 1 are control lines of the mail network
// (routing flags, addresses), which only the door may write: they are left out, and so is every
// such line a carriage return inside a reply line would start in the base. Returns false when
// nothing of the line is left to write.
bool StripControlLines(std::string* line);

class ReplyPoster {
 public:
  ReplyPoster(const ReplyInput& in, ReplyResult& out, DupeTable& dupes);

  // Forgets everything about the previous reply.
  void ClearPostingState();
  // The checks on a reply with a good header, then PostReply. The packet's current entry is the
  // reply.
  void CheckReply(ReplyPacket& packet, const RepHeader& header);
  // The base failed or refused to take a reply (not for lack of room): no further reply may be
  // tried.
  bool BaseFailed() const { return base_failed_; }

 private:
  void Move(MoveReason reason, const std::string& shown);
  void PostReply(ReplyPacket& packet, const RepHeader& header);
  void NetmailAddressing(const RepHeader& header);
  void MoveNotice();
  uint8_t ConvertChar(uint8_t c) const;
  // Fields a reader gave whole (each empty when not given), through the rules the header's own
  // fields go through.
  void TakeWholeFields(const std::string& to, const std::string& from, const std::string& subject);
  void TextLine(const std::string& line);
  void WriteTrailer();
  void WriteLine(const std::string& line);
  void Pause();
  void NotPosted(AppendResult result, int area);

  const ReplyInput& in_;
  ReplyResult& out_;
  DupeTable& dupes_;
  ReplyPointers pointers_;
  bool base_failed_ = false;

  int target_ = 0;
  uint16_t move_reason_ = kNotMoved;
  std::string held_tag_line_;
  std::string captured_tear_line_;
  bool first_line_ = true;
  // The subject names the netmail destination, so the text's first line may give the subject.
  bool subject_line_ = false;
  bool recorded_key_ = false;  // the duplicate check recorded this reply's key
  uint16_t charge_ = 0;        // netmail credit committed for this reply
  NetmailRequest netmail_;
};

}  // namespace jolto
