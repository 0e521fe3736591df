// The readable text packet: the five header lines and the empty line that open each message.
#pragma once

#include <array>
#include <string>

#include "common/hudson_base.h"

namespace jolto {

// "Jan".."Dec" by the month number in the first two characters of MM-DD-YY, else "???".
std::string MonthName(const std::string& post_date);

// The separator, To, From, Subject and Received lines and the empty line after them.
std::array<std::string, 6> TextHeaderLines(const HudsonMsgHdr& header, const std::string& area_name,
                                           int area);

}  // namespace jolto
