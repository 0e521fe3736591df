// The reply packet forms the door reads, by the caller's MailType.
#pragma once

#include <cstdint>

#include "door/reply/reply_packet.h"

namespace jolto {

// Null for a MailType whose packets take no replies.
const ReplyForm* FindReplyForm(uint8_t mail_type);

// The form of the caller's reply packets; for a MailType without one the QWK reply packet,
// which a run from the command line imports whatever the caller's form.
const ReplyForm& ReplyFormOf(uint8_t mail_type);

}  // namespace jolto
