// The command syntax of the default protocol slots, as this host's protocol front end (dsz)
// takes it, and the transfer program of lrzsz it stands for:
//
//   [port N] [ha on|off|slow] [restrict] COMMAND [-k] FILE...
//
//   sz FILE...       Zmodem send           -> sz FILE...
//   sb [-k] FILE...  Ymodem send           -> sb [-k] FILE...
//   sx [-k] FILE     Xmodem (1k) send      -> sx [-k] FILE
//   rz [FILE...]     Zmodem receive        -> rz          (the names come with the files)
//   rb [FILE...]     Ymodem receive        -> rb
//   rx FILE          Xmodem receive        -> rx FILE
//
// "port" and "ha" are the door's business on this host (it relays the line to the program's
// standard input and output, with the line's own flow control) and are taken and dropped.
// "restrict" is lrzsz's stricter mode (-R): no directories, no hidden files; lrzsz always
// refuses absolute names and ".." and never overwrites a file. Words are matched without regard
// to case; anything else is refused, so that no word of a template reaches lrzsz unchecked.
#pragma once

#include <string>
#include <vector>

#include "common/host/env.h"

namespace jolto {

struct TransferCommand {
  std::string program;            // "sz", "sb", "sx", "rz", "rb" or "rx"
  std::vector<std::string> args;  // its arguments, argv[1..]
  bool receives = false;          // it stores what the caller sends
};

// The words after the program name. Refused (13), with a line for the sysop, when they are not
// this syntax.
Status ParseTransferCommand(const std::vector<std::string>& words, TransferCommand* command);

// The host path of an lrzsz program: along PATH (as FindOnPath), else in /usr/bin, where Debian
// puts it, so that a door started with a short PATH still finds it. Empty when neither has it.
std::string FindTransferProgram(Env& env, const std::string& program);

}  // namespace jolto
