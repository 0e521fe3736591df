// jolto-watch: the sysop's view of a running door's local console, from any terminal.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/program_main.h"
#include "tools/watch/watch_main.h"

int main(int argc, char** argv) {
  // The door's screen is drawn in the terminal's own character set.
  std::setlocale(LC_CTYPE, "");
  return jolto::RunMain(jolto::kWatchProgram, argc, argv, [](const std::vector<std::string>& args) {
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    return jolto::WatchMain(*env, args, std::cout, std::cerr);
  });
}
