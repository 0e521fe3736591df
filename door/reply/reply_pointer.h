// Whether the caller's pointer in an area may move up to his own new reply, so that the reply
// does not come back: only when that passes over nothing the caller has yet to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/hudson_base.h"
#include "common/per_area.h"

namespace jolto {

class ReplyPointers {
 public:
  // caller_upper is the caller's BBS name in upper case, as the export compares senders.
  ReplyPointers(MessageBase& base, std::string caller_upper);

  // True when no message numbered between pointer and reply (both left out) in the area is one
  // a packet would bring the caller: any message there that is not deleted, except his own
  // outside net-status areas, which the export passes over anyway.
  bool NothingUnreadBetween(int area, int32_t pointer, int32_t reply, bool net_status);

 private:
  MessageBaseScan scan_;
  std::string caller_upper_;
  // MsgIdx.Bbs as far as it has been read; only its end grows between replies.
  std::vector<HudsonMsgIdx> index_;
  // The pointer below which a message was found waiting: it stays there for every later reply
  // in the area, as long as the pointer does not change.
  PerArea<int32_t> waiting_above_;
};

}  // namespace jolto
