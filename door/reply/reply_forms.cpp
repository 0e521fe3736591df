// The table of reply packet forms.
#include "door/reply/reply_forms.h"

#include "common/user_file.h"
#include "door/reply/bluewave/bluewave_reply.h"
#include "door/reply/qwk/rep_packet.h"

namespace jolto {
namespace {

// Ties each supported MailType to the functions that handle its reply packets. FindReplyForm
// searches the rows; ReplyFormOf falls back to the QWK one.
const ReplyForm kForms[] = {
    {UserRecord::kMailQwk, RepPacketName, RepMembers, 1, OpenRepPacket},
    {UserRecord::kMailBlueWave, BlueWaveReplyName, BlueWaveReplyMembers, 0, OpenBlueWaveReply},
};

}  // namespace

const ReplyForm* FindReplyForm(uint8_t mail_type) {
  for (const ReplyForm& form : kForms) {
    if (form.mail_type == mail_type) return &form;
  }
  return nullptr;
}

const ReplyForm& ReplyFormOf(uint8_t mail_type) {
  const ReplyForm* form = FindReplyForm(mail_type);
  // The fallback row must stay in kForms, or this dereferences null.
  return form != nullptr ? *form : *FindReplyForm(UserRecord::kMailQwk);
}

}  // namespace jolto
