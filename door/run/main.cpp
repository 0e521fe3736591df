// jolto: the QWK offline-mail door.
#include <iostream>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "door/console/local_console.h"
#include "door/run/door_main.h"

int main(int argc, char** argv) {
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  jolto::StreamConsole console(std::cout);
  std::vector<std::string> args(argv + 1, argv + argc);
  return jolto::DoorMain(*env, console, args);
}
