// A small program for the terminal tests: the local console on its own terminal, with a
// screen of sample output and the status line, showing every local key it reads as
// "key CH SCAN". Some keys act: F1..F9 choose the status page, "!" hands the terminal to a
// stand-in shell that scribbles on it, "n" puts up a notice, "q" ends. Without a terminal it says
// why on standard output and ends with 3. With the argument "caller" its standard descriptors count
// as the caller's line.
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "door/console/local_key.h"
#include "door/console/screen_console.h"
#include "tests/programs/sample_console.h"

namespace {

using jolto::sample_console::PageFor;
using jolto::sample_console::SampleCaller;

// What a shell might leave on the terminal; the console's redraw must cover it.
void Scribble() {
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY);
  if (fd < 0) return;
  const char junk[] = "\x1b[H\x1b[2JSHELL WAS HERE";
  if (::write(fd, junk, sizeof junk - 1) < 0) std::perror("write");
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  jolto::ScreenConsole console(*env, {});
  const jolto::StatusInfo info = SampleCaller();
  console.Show(
      "\x1b[2J\x1b[1;33;44mYellow on blue\x1b[0m plain\r\n"
      "\xC9\xCD\xBB \xB0\xB1\xB2\xDB \x18\x19 caf\x82\r\n");
  console.DrawStatusLine(1, info);

  std::vector<int> caller_fds;
  if (argc > 1 && std::string(argv[1]) == "caller") caller_fds = {0, 1, 2};
  if (const jolto::Status opened = console.OpenTerminal(caller_fds); !opened.ok()) {
    std::printf("memory only: %s\n", opened.message().c_str());
    return 3;
  }
  const uint64_t give_up = env->MonotonicMs() + 60000;
  while (env->MonotonicMs() < give_up) {
    console.Present();
    std::vector<jolto::PollItem> items;
    console.AddPollItems(&items);
    if (!env->Poll(&items, 1000).ok()) return 5;
    console.Service();
    while (std::optional<jolto::LocalKey> key = console.ReadKey()) {
      console.Show("\r\nkey " + std::to_string(key->ch) + " " + std::to_string(key->scan));
      if (int page = PageFor(key->scan); page != 0) console.DrawStatusLine(page, info);
      switch (key->ch) {
        case 'q':
          console.Present();
          return 0;
        case '!':
          console.SuspendTerminal();
          Scribble();
          console.ResumeTerminal();
          console.Show("\r\nresumed");
          break;
        case 'n':
          console.LocalNotice("Notice on the bottom row");
          break;
        default:
          break;
      }
    }
  }
  return 4;
}
