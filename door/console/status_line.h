// The sysop's two-row status line at the bottom of the local screen, in its five pages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/console/virtual_screen.h"

namespace jolto {

// What the pages show, taken from the caller's BBS record and exit information when drawn.
struct StatusInfo {
  std::string name;
  std::string location;
  uint32_t speed = 0;  // 0 in command-line mode
  uint32_t security = 0;
  bool command_line_mode = false;
  int32_t time_left_secs = 0;  // shown as whole minutes
  bool ansi = false;
  std::string voice;
  std::string data;
  std::string last_call_time;
  std::string last_call_date;
  uint32_t times_called = 0;
  uint32_t uploads = 0;
  uint32_t upload_kb = 0;
  uint32_t downloads = 0;
  uint32_t download_kb = 0;
  uint32_t msgs_posted = 0;
  uint32_t high_read = 0;
  uint32_t group = 0;
  uint32_t netmail_credit = 0;
  uint32_t pending = 0;
};

// The status pages the function keys choose.
inline constexpr int kStatusPages[] = {1, 2, 3, 5, 9};

// The two rows of a page as text; a page that does not exist is two empty rows.
std::array<std::string, 2> StatusRows(int page, const StatusInfo& info);

// Draws the page on rows 24 and 25 in black on light grey and leaves the output window at
// rows 1 to 23, with the cursor and the text attribute as they were.
void DrawStatusLine(VirtualScreen& screen, int page, const StatusInfo& info);

}  // namespace jolto
