// The status line's pages.
#include "door/console/status_line.h"

#include "common/text.h"

namespace jolto {
namespace {

// Builds the two status rows as plain text, then puts them on the screen without disturbing the
// output above. StatusRows depends on nothing but the page number and the StatusInfo, so the
// wording can be checked apart from the drawing. DrawStatusLine saves the cursor and colour,
// clears rows 24 and 25 in a window of their own, places the text and then restores the output
// window.
std::string N(uint32_t n) {
  return std::to_string(n);
}

}  // namespace

std::array<std::string, 2> StatusRows(int page, const StatusInfo& info) {
  switch (page) {
    case 1: {
      std::string second = "Security " + N(info.security);
      if (info.command_line_mode) {
        second += " Batch Mode";
      } else {
        // Whole minutes, rounded down: 1830 seconds show as 30 and 59 seconds as 0.
        second += "  Time: " + std::to_string(info.time_left_secs / 60);
        // Both texts are equally long, so the F9 hint keeps its column with or without "(Ansi)".
        second += info.ansi ? " Minutes      (Ansi)     (F9)= Help"
                            : " Minutes                 (F9)= Help";
      }
      return {info.name + " from " + info.location + " at " + N(info.speed) + " Baud", second};
    }
    case 2: {
      // A number longer than its field is shown whole.
      auto padded = [](const std::string& s) { return s.size() >= 15 ? s : PadRight(s, ' ', 15); };
      return {"Voice# " + padded(info.voice) + "Last Call " + info.last_call_time + " on " +
                  info.last_call_date,
              "Data # " + padded(info.data) + "Times Called " + N(info.times_called)};
    }
    case 3: {
      std::string first = "Uploads " + N(info.upload_kb) + "k, " + N(info.uploads) + " Files";
      // Padding to 39 starts "Downloads" at column 40 while the upload part is shorter than that.
      first = PadRight(first, ' ', 39);
      first += "Downloads " + N(info.download_kb) + "k, " + N(info.downloads) + " Files";
      return {first, ""};
    }
    case 5:
      return {"Msgs Posted: " + N(info.msgs_posted) + "    High Read: " + N(info.high_read) +
                  "    Group: " + N(info.group),
              "NetMail Credit: " + N(info.netmail_credit) + "    Pending: " + N(info.pending)};
    case 9:
      // Bytes 0x18 and 0x19 are the up and down arrows. The "=" ends the second escape; a hex
      // digit there would be read as part of it.
      return {" Alt-H=HangUp   Alt-C=Chat  Alt-J=Jump To Dos   \x18\x19=Adjust Time ",
              " F1=Normal   F2=Call Data   F3=Xfer Data   F5=Msg Data   F9=Help"};
    default:
      return {"", ""};
  }
}

void DrawStatusLine(VirtualScreen& screen, int page, const StatusInfo& info) {
  // Read before anything is drawn, because the window change and the clearing move the cursor.
  const int column = screen.CursorColumn();
  const int row = screen.CursorRow();
  const uint8_t attr = screen.TextAttr();

  screen.Window(1, 24, kScreenColumns, 25);
  // Set before ClrScr, which fills with the current colour, so the blank cells turn grey too.
  screen.SetTextAttr(0x70);
  screen.ClrScr();
  // Each row is put as it is, cut at the right edge: a long name never wraps onto the second
  // row or scrolls the first away.
  const std::array<std::string, 2> rows = StatusRows(page, info);
  screen.PutText(1, 24, rows[0], 0x70);
  screen.PutText(1, 25, rows[1], 0x70);

  // The window must come before GotoXY, whose coordinates count from the window's corner; at 1,1
  // they equal the saved screen position.
  screen.Window(1, 1, kScreenColumns, 23);
  screen.SetTextAttr(attr);
  screen.GotoXY(column, row);
}

}  // namespace jolto
