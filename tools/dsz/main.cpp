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
#include <optional>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/program_main.h"
#include "common/protocol_command.h"

namespace {

// Its own words are judged by the slots' syntax; a file name may be any word. It does not run
// through RunMain: lrzsz must inherit the signals as they were given, SIGPIPE among them.
constexpr jolto::ProgramInfo kDszProgram{
    .name = "dsz",
    .help =
        "Usage: dsz [port N] [ha on|off|slow] [restrict] sz|sb|sx|rz|rb|rx [-k] FILE...\n"
        "The door's protocol front end: it becomes the lrzsz program of that name (with\n"
        "-R for restrict) on the same standard input and output.\n",
    .first_word_only = true,
    .own_options = true,
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<int> done =
          jolto::TakeSharedOptions(kDszProgram, words, std::cout, std::cerr)) {
    std::cout << std::flush;
    return *done;
  }
  jolto::TransferCommand command;
  if (const jolto::Status parsed = jolto::ParseTransferCommand(words, &command); !parsed.ok()) {
    return jolto::UsageError(kDszProgram, parsed.message(), std::cerr);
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
