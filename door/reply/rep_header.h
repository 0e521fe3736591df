// The header of one reply as its packet gives it, the door's control names, and the decimal
// numbers replies and commands are read with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jolto {

// A netmail reply's destination and the routing the caller asks for, where the packet gives them
// in fields of their own.
struct RepDestination {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool crash = false;
  bool immediate = false;
  bool direct = false;
};

struct RepHeader {
  bool RepPrivate = false;
  int16_t RepArea = 0;
  std::string RepDate;    // MM-DD-YY, 8 characters as they stand
  std::string RepTime;    // HH:MM, 5
  std::string RepToName;  // as the packet gives them, blanks included
  std::string RepFromName;
  std::string RepSubject;
  // The blocks of a QWK reply, its header included, as the field gives it (not cut to 16 bits:
  // a count that does not fit is no header's). Only the QWK reader looks at it.
  int32_t RepBlockCount = 0;
  // The number of the message the reply answers, as the packet names it; 0 for none.
  uint32_t RepReplyTo = 0;
  // The fields the header cuts, where the packet gives them whole beside it (a QWK reply's
  // HEADERS.DAT); empty when it does not. Only the poster's rules make them the reply's.
  std::string RepFullToName;
  std::string RepFullFromName;
  std::string RepFullSubject;
  // Where the packet gives a netmail reply's destination in fields; without them it is written
  // in the subject, and the text's first line may then give the subject.
  std::optional<RepDestination> RepNetmailTo;
};

// A decimal number as the door has always read one: leading blanks and a sign allowed, then
// digits only. Empty when the text is not such a number or has more than ten digits.
std::optional<int64_t> ParseDecimal(std::string_view text);

// The addressee names under which mail doors take commands.
bool IsControlName(const std::string& name);
// The reply is addressed to one of them: it is a control message.
bool ToControlName(const RepHeader& header);

}  // namespace jolto
