// dsz: the protocol front end of the default protocol slots. It takes the slots' command words
// ("port 1 ha on sz BBSID.QWK", "port 1 ha on restrict rz BBSID.REP", ...) and becomes the
// matching lrzsz program on the same standard input and output, which the door relays to the
// caller's line. No shell is involved, and nothing but the words of that syntax is accepted.
//
//   dsz [port N] [ha on|off|slow] [restrict] sz|sb|sx|rz|rb|rx [-k] FILE...
//
// Exit codes of its own: 2 for words it does not take, 127 when lrzsz cannot be found or
// started; otherwise the transfer program's.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/protocol_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  jolto::TransferCommand command;
  if (const jolto::Status parsed = jolto::ParseTransferCommand(words, &command); !parsed.ok()) {
    std::cerr << "dsz: " << parsed.message() << "\n";
    return 2;
  }
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  std::string program = jolto::FindTransferProgram(*env, command.program);
  if (program.empty()) {
    std::cerr << "dsz: " << command.program << " not found (install lrzsz)\n";
    return 127;
  }
  int code = jolto::ReplaceProcess(program, command.args);
  std::cerr << "dsz: cannot run " << program << " (error " << code << ")\n";
  return 127;
}
