// The packet forms the door builds, by the caller's MailType.
#pragma once

#include <cstdint>
#include <string>

#include "common/config_file.h"
#include "common/user_file.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// What the packed packet's name is made from.
struct PacketNaming {
  const ConfigRecord& config;
  const UserRecord& user;
  // The day of the run, 0 for Sunday, and the packets the caller has had in it so far.
  int weekday = 0;
  int delivered = 0;
};

struct PacketForm {
  uint8_t mail_type = 0;
  // The packed packet's file name: BbsId and the form's extension.
  std::string (*packet_name)(const PacketNaming& naming) = nullptr;
  NewPacketWriter new_writer = nullptr;
};

// Null for a MailType the door builds no packet for.
const PacketForm* FindPacketForm(uint8_t mail_type);

}  // namespace jolto
