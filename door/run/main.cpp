// jolto: the QWK offline-mail door.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "common/program_main.h"
#include "door/console/local_console.h"
#include "door/run/door_main.h"

int main(int argc, char** argv) {
  return jolto::RunMain([&] {
    // A hang-up or stop signal from here on is the caller's line lost, not the door's end.
    jolto::SignalWatch signals;
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    jolto::StreamConsole console(std::cout);
    std::vector<std::string> args(argv + 1, argv + argc);
    return jolto::DoorMain(*env, console, args, {}, &signals);
  });
}
