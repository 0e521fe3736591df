// A netmail reply's destination, its charge, and the address text of origin lines.
#include "door/reply/netmail_address.h"

#include "common/text.h"
#include "door/reply/rep_header.h"

namespace jolto {
namespace {

// A part of the address as a word; blanks around it do not count.
bool AddressNumber(const std::string& text, uint16_t* out) {
  // Only the low 16 bits are kept, so "65537" gives 1 and "-1" gives 65535. When the text is no
  // number, *out keeps the value it had.
  std::optional<int64_t> v = ParseDecimal(Trim(text, ' '));
  if (!v) return false;
  *out = static_cast<uint16_t>(static_cast<uint64_t>(*v) & 0xFFFF);
  return true;
}

}  // namespace

// "@2:280/5.3 CRASH" gives zone 2, net 280, node 5, point 3. Each step cuts its part off s, so
// that the node is what remains.
NetmailRequest ParseNetmailAddress(const std::string& subject, const NodeAddress& reference,
                                   uint16_t security, const ConfigRecord& config) {
  NetmailRequest r;
  std::string s = UpperCase(subject);
  // The requests are looked for in the whole subject, before it is cut to its first word, and
  // match inside longer words: "DIRECT" sets dir.
  r.dir = s.find("DIR") != std::string::npos;
  r.imm = s.find("IMM") != std::string::npos && security >= config.MinImmediateSecurity;
  r.crash = s.find("CRASH") != std::string::npos && security >= config.MinCrashSecurity;

  // The address must stand in the first word; a subject that begins with a blank leaves nothing to
  // search.
  s = s.substr(0, s.find(' '));
  size_t at = s.find('@');
  if (at == std::string::npos) return r;
  s = s.substr(at + 1);

  r.zone = reference.Zone;
  r.net = reference.Net;
  if (size_t colon = s.find(':'); colon != std::string::npos) {
    if (!AddressNumber(s.substr(0, colon), &r.zone)) return r;
    s = s.substr(colon + 1);
  }
  if (size_t slash = s.find('/'); slash != std::string::npos) {
    if (!AddressNumber(s.substr(0, slash), &r.net)) return r;
    s = s.substr(slash + 1);
  }
  if (size_t dot = s.find('.'); dot != std::string::npos) {
    // A point that is no number does not spoil the address: "5.x" is node 5, point 0.
    if (!AddressNumber(s.substr(dot + 1), &r.point)) r.point = 0;
    s = s.substr(0, dot);
  }
  r.node = reference.Node;
  // An empty node keeps the area's own, so "@2:280/" is good; text that is no number is not.
  if (!Trim(s, ' ').empty() && !AddressNumber(s, &r.node)) return r;
  r.good = true;
  return r;
}

NetmailRequest NetmailRequestFor(const RepDestination& d, const NodeAddress& reference,
                                 uint16_t security, const ConfigRecord& config) {
  NetmailRequest r;
  r.dir = d.direct;
  r.imm = d.immediate && security >= config.MinImmediateSecurity;
  r.crash = d.crash && security >= config.MinCrashSecurity;
  if (d.zone == 0 && d.net == 0 && d.node == 0 && d.point == 0) return r;
  r.zone = d.zone != 0 ? d.zone : reference.Zone;
  r.net = d.net != 0 ? d.net : reference.Net;
  // Unlike the subject form, a node of 0 stays 0 here.
  r.node = d.node;
  r.point = d.point;
  r.good = true;
  return r;
}

uint16_t NetmailCharge(const NetmailRequest& request, const NodeAddress& reference,
                       const ConfigRecord& config) {
  // The order decides: an immediate request to another zone still costs InterZoneCost, and
  // immediate goes before crash.
  if (request.zone != reference.Zone) return config.InterZoneCost;
  if (request.net == reference.Net) return config.MyNetCost;
  if (request.imm) return config.ImmediateCost;
  if (request.crash) return config.CrashCost;
  return config.NormalCost;
}

uint16_t NetmailAvailable(uint16_t credit, uint16_t pending) {
  // Compared first because the difference would wrap: credit 50 with 60 pending gives 0, not
  // 65526.
  return pending >= credit ? 0 : static_cast<uint16_t>(credit - pending);
}

std::string AddressText(const NodeAddress& a) {
  std::string text =
      "(" + std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
  if (a.Point != 0) text += "." + std::to_string(a.Point);
  return text + ")";
}

}  // namespace jolto
