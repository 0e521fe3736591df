// The files every packet form carries beside its messages when the caller gets it: the welcome,
// news and goodbye screens, the bulletins and the help file, the new-files list. A form's
// writer brings them in where its files want them.
#pragma once

#include "door/packet/packet_input.h"

namespace jolto {

void AddPacketExtras(const PacketInput& in);

}  // namespace jolto
