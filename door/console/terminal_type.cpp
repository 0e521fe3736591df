// The terminal type's lookup, apart from everything else: the terminal database's header
// defines names such as "columns" and "lines" as macros.
#include "door/console/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace jolto {

bool TerminalTypeKnown(int fd, std::string* why) {
  // Asked before newterm, which keeps a block it never frees when the type is unknown.
  int found = 0;
  if (setupterm(nullptr, fd, &found) != OK) {
    *why = found == 0 ? "TERM names no terminal type this host knows"
                      : "no terminal database on this host";
    return false;
  }
  del_curterm(cur_term);
  return true;
}

}  // namespace jolto
