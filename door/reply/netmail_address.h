// A netmail reply's destination as the caller writes it in the subject ("@zone:net/node.point"
// with CRASH, IMM or DIR requests) or as his packet gives it in fields, the charge for it, and
// the address text of origin lines.
#pragma once

#include <cstdint>
#include <string>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "door/reply/rep_header.h"

namespace jolto {

struct NetmailRequest {
  bool good = false;  // an at sign and numbers where numbers must be
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool dir = false;
  bool imm = false;    // asked for and allowed by the caller's security
  bool crash = false;  // likewise
};

// Parts missing from the subject are taken from the area's own address.
NetmailRequest ParseNetmailAddress(const std::string& subject, const NodeAddress& reference,
                                   uint16_t security, const ConfigRecord& config);

// The same request from a destination given in fields: a zone or net of 0 is the area's own; no
// address at all (every part 0) is a bad one, as a subject without an at sign is.
NetmailRequest NetmailRequestFor(const RepDestination& destination, const NodeAddress& reference,
                                 uint16_t security, const ConfigRecord& config);

// Another zone costs InterZoneCost, the area's own net MyNetCost; within the zone an honoured
// immediate request costs ImmediateCost, an honoured crash request CrashCost, anything else
// NormalCost.
uint16_t NetmailCharge(const NetmailRequest& request, const NodeAddress& reference,
                       const ConfigRecord& config);

// Credit left for new netmail; none once the pending charges reach the credit.
uint16_t NetmailAvailable(uint16_t credit, uint16_t pending);

// "(zone:net/node)" or "(zone:net/node.point)".
std::string AddressText(const NodeAddress& address);

}  // namespace jolto
