// A packet form's writer. The export chooses the messages, keeps the counts and advances the
// pointers; it hands each message it takes to the writer of the caller's form, which alone knows
// that form's files. The export calls Begin, then AddMessage for each message in export order,
// then AddArea for each conference the packet lists in area order, then Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/hudson_base.h"
#include "door/packet/packet_input.h"

namespace jolto {

// A packet holds at most this many messages, whatever the caller's or the sysop's limit.
inline constexpr size_t kMaxPacketMessages = 2000;

struct PacketMessage {
  const HudsonMsgHdr& header;
  // The stored text as the base holds it, its lines ended by carriage returns.
  std::string_view text;
  int area = 0;
  // The area is a net-status area for the caller.
  bool net_status = false;
  bool to_caller = false;
};

// A conference of the packet: an area the caller may read, or one the packet holds mail from.
struct PacketArea {
  int number = 0;
  // The caller takes the area's new messages.
  bool selected = false;
  // The caller may post in it.
  bool writable = false;
  // The packet's messages of the area, and those of them addressed to the caller.
  uint16_t exported = 0;
  uint16_t personal = 0;
};

class PacketWriter {
 public:
  virtual ~PacketWriter() = default;

  // Creates the packet's message files in the work directory.
  virtual void Begin() = 0;
  // Writes the message. False when the packet cannot take it: nothing of it is written, the
  // export ends, and the message comes in the next packet.
  virtual bool AddMessage(const PacketMessage& message) = 0;
  virtual void AddArea(const PacketArea& area) = 0;
  // Completes and closes the packet's files. wanted: the packet goes to the caller (it holds
  // messages, or he takes empty packets too); only such a packet gets its indexes and the files
  // beside the messages (AddPacketExtras).
  virtual void Finish(bool wanted) = 0;
};

using NewPacketWriter = std::unique_ptr<PacketWriter> (*)(const PacketInput& in);

}  // namespace jolto
