// jolto: the QWK offline-mail door.
#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "common/program_main.h"
#include "door/console/local_console.h"
#include "door/console/screen_console.h"
#include "door/main/door_main.h"
#include "door/run/command_line.h"

int main(int argc, char** argv) {
  return jolto::RunMain(jolto::kDoorProgram, argc, argv, [](const std::vector<std::string>& args) {
    // A hang-up or stop signal from here on is the caller's line lost, not the door's end.
    jolto::SignalWatch signals;
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    if (jolto::ParseCommandLine(args).CommandLineMode) {
      // From the sysop's command line: plain lines on standard output.
      jolto::StreamConsole console(std::cout);
      return jolto::DoorMain(*env, console, args, {}, &signals);
    }
    // For a caller: the local screen with its status line, drawn on the door's own terminal
    // when it has one, in the terminal's character set.
    std::setlocale(LC_CTYPE, "");
    jolto::ScreenConsoleOptions options;
    options.dump_path = env->GetEnv("JOLTO_SCREEN");
    options.use_terminal = true;
    jolto::ScreenConsole console(*env, options);
    return jolto::DoorMain(*env, console, args, {}, &signals);
  });
}
