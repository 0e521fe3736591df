// Header lines of a message in the text packet.
#include "door/packet/text_packet.h"

#include "common/text.h"

namespace jolto {
namespace {

// Turns a message header into the six lines that open the message in a readable packet.
// TextHeaderLines pads both names and the subject to one width so that the right-hand labels line
// up, and cuts the date apart by position with Part and MonthName. Both of these accept a short or
// damaged date. Nothing is kept between calls.
constexpr size_t kNameWidth = 26;

// substr throws when pos lies beyond the end, so a date that is too short gives an empty piece
// instead.
std::string Part(const std::string& text, size_t pos, size_t n) {
  return pos < text.size() ? text.substr(pos, n) : std::string();
}

}  // namespace

std::string MonthName(const std::string& post_date) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (post_date.size() < 2) return "???";
  int month = 0;
  for (size_t i = 0; i < 2; ++i) {
    char c = post_date[i];
    if (c < '0' || c > '9') return "???";
    month = month * 10 + (c - '0');
  }
  // "00" and "13" pass the digit test and stop here; "00" would otherwise index kMonths at -1.
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

std::array<std::string, 6> TextHeaderLines(const HudsonMsgHdr& h, const std::string& area_name,
                                           int area) {
  int16_t number = static_cast<int16_t>(h.MsgNumber);
  // "11-05-91" with "09:15" becomes "05 Nov 91 09:15:00"; the seconds are a constant.
  std::string submitted = Part(h.PostDate, 3, 2) + " " + MonthName(h.PostDate) + " " +
                          Part(h.PostDate, 6, 2) + " " + h.PostTime + ":00";
  bool received = (h.MsgAttr & kMsgReceived) != 0;
  return {
      "=-=-=-=-=-=-=",
      "      To:  " + PadRight(h.ToName, ' ', kNameWidth) + " Message #:  " + NumberText(number),
      "    From:  " + PadRight(h.FromName, ' ', kNameWidth) + " Submitted:  " + submitted,
      " Subject:  " + PadRight(h.Subject, ' ', kNameWidth) +
          "    Status:  " + ((h.MsgAttr & kMsgPrivate) != 0 ? "Private" : "Public"),
      "Received:  " +
          std::string(received ? "Yes                            Group:  "
                               : "No                             Group:  ") +
          area_name.substr(0, 30) + " (" + NumberText(area) + ")",
      "",
  };
}

}  // namespace jolto
