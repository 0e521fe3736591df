// Local notices in either form.
#include "door/console/screen_notice.h"

namespace jolto {

void DirectNotice(VirtualScreen& screen, std::string_view text) {
  screen.PutText(1, kScreenRows, text, 11);
}

void PlainNotice(VirtualScreen& screen, std::string_view text) {
  if (screen.WhereX() != 1) screen.Write("\r\n");
  screen.Write(text);
  screen.Write("\r\n");
}

}  // namespace jolto
