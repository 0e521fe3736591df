// The terminal type's lookup, apart from everything else: the terminal database's header
// defines names such as "columns" and "lines" as macros.
#include "door/console/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace jolto {

Status TerminalTypeKnown(int fd) {
  // Asked before newterm, which keeps a block it never frees when the type is unknown.
  int found = 0;
  if (setupterm(nullptr, fd, &found) != OK) {
    return found == 0 ? Status(kDosFileNotFound, "TERM names no terminal type this host knows")
                      : Status(kDosPathNotFound, "no terminal database on this host");
  }
  del_curterm(cur_term);
  return Status::Ok();
}

}  // namespace jolto
