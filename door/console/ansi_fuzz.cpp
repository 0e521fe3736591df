// libFuzzer target: any bytes through the ANSI interpreter onto the local screen. Nothing may
// crash, the cursor never leaves the output window, the status rows below it are never
// written, and the bytes written all at once leave the same screen as one at a time.
//
//   ansi_fuzz -max_total_time=30 door/console/ansi_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/console/ansi_interpreter.h"
#include "door/console/status_line.h"
#include "door/console/virtual_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jolto::VirtualScreen screen;
  jolto::StatusInfo info;
  info.name = "Fuzz Caller";
  jolto::DrawStatusLine(screen, 1, info);
  const std::string row24 = screen.RowText(24);
  const std::string row25 = screen.RowText(25);
  const jolto::ScreenWindow window = screen.window();

  jolto::AnsiInterpreter ansi(screen);
  ansi.AnsiReset();
  for (size_t i = 0; i < size; ++i) {
    ansi.AnsiWrite(data[i]);
    if (!(screen.window() == window) || screen.WhereX() < 1 || screen.WhereY() < 1 ||
        screen.WhereX() > window.width() || screen.WhereY() > window.height()) {
      abort();
    }
  }
  if (screen.RowText(24) != row24 || screen.RowText(25) != row25) abort();
  // The same bytes in one write, where runs of text take the screen's quick way, leave the same
  // screen.
  jolto::VirtualScreen whole;
  jolto::DrawStatusLine(whole, 1, info);
  jolto::AnsiInterpreter whole_ansi(whole);
  whole_ansi.AnsiReset();
  whole_ansi.AnsiWrite(std::string_view(reinterpret_cast<const char*>(data), size));
  const jolto::ScreenSnapshot a = screen.SaveScreen();
  const jolto::ScreenSnapshot b = whole.SaveScreen();
  if (a.cells != b.cells || a.column != b.column || a.row != b.row || a.attr != b.attr ||
      screen.Bells() != whole.Bells()) {
    abort();
  }
  for (int column = 1; column <= jolto::kScreenColumns; ++column) {
    if (screen.At(column, 24).attr != 0x70 || screen.At(column, 25).attr != 0x70) abort();
  }
  return 0;
}
