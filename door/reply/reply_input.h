// What importing replies reads, and what it changes for the run to keep.
#pragma once

#include <cstdint>

#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "common/per_area.h"
#include "common/user_file.h"
#include "door/io/progress.h"
#include "door/reply/caller_counts.h"

namespace jolto {

struct ReplyInput {
  Host& host;
  // What the caller is told while his replies are read and posted.
  Progress& progress;
  // The BBS log, which gets a line for every reply posted.
  NoticeSink& log;
  // Open; replies are appended to it.
  MessageBase& base;
  // The BBS's addresses, default origin line and log.
  const RaConfig& bbs_config;
  const ConfigRecord& config;
  // An area's empty origin line is filled from the BBS's default when a reply needs it.
  MessageAreas& areas;
  const PerArea<bool>& area_available;
  const PerArea<bool>& area_writable;
  // HighMsg at start-up, which negative pointers count back from.
  uint16_t start_high_msg = 0;
  // DOS packed date-time of start-up, for redated replies.
  uint32_t start_stamp = 0;
  // The caller's records and selections as the replies find them.
  const UserRecord& user;
  const RaUser& caller;
  // Where his NetmailPending and MsgsPosted are written as each reply is posted.
  CallerCounts& counts;
  const PerArea<bool>& area_selected;
  const PerArea<uint16_t>& last_read_base;
  const PerArea<uint16_t>& last_read_next;
  // The reply packet stays where it lies for another try (a local caller's, in the start
  // directory), so the import may end between two replies once the caller is gone. A remote
  // caller's packet goes with the work directory: his replies, received whole, are all posted
  // even when he has hung up meanwhile.
  bool packet_kept = true;
};

// The caller's records and selections after the replies: control messages change the door
// record, the area choices and the pointers; posting counts the caller's messages and netmail
// charges and moves the pointers past his own replies.
struct ReplyResult {
  int posted = 0;
  // Replies the base did not take, and those left unread after the base failed.
  int not_posted = 0;
  // The import ended before the end of the packet: the caller is gone, or the base failed.
  bool stopped = false;
  UserRecord user;
  RaUser caller;
  PerArea<bool> area_selected;
  PerArea<uint16_t> last_read_base;
  PerArea<uint16_t> last_read_next;
};

// The input's records as a result before any reply changed them.
inline ReplyResult UnchangedReplyResult(const ReplyInput& in) {
  ReplyResult r;
  r.user = in.user;
  r.caller = in.caller;
  r.area_selected = in.area_selected;
  r.last_read_base = in.last_read_base;
  r.last_read_next = in.last_read_next;
  return r;
}

}  // namespace jolto
