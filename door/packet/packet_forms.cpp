// The table of packet forms.
#include "door/packet/packet_forms.h"

#include <iterator>

#include "door/packet/bluewave/bluewave_packet.h"
#include "door/packet/qwk/qwk_packet.h"
#include "door/packet/text/text_packet.h"

namespace jolto {
namespace {

// Ties each mail type to the functions that name and write its packet; a new form needs an entry
// here to be found.
constexpr PacketForm kForms[] = {
    {UserRecord::kMailQwk, QwkPacketName, NewQwkPacketWriter},
    {UserRecord::kMailText, TextPacketName, NewTextPacketWriter},
    {UserRecord::kMailBlueWave, BlueWavePacketName, NewBlueWavePacketWriter},
};

}  // namespace

const PacketForm* FindPacketForm(uint8_t mail_type) {
  for (const PacketForm& form : kForms) {
    if (form.mail_type == mail_type) return &form;
  }
  // The caller must check for this before using the entry.
  return nullptr;
}

}  // namespace jolto
