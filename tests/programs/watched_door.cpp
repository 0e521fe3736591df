// A stand-in door for the watcher's tests: a local console in memory with a screen of sample
// output and the status line, offered to watchers on WORK_DIR/console.sock, in the door's wait
// loop. Every key it reads is shown as "key CH SCAN"; F1..F9 choose the status page, "q" ends.
// SIGUSR1 makes it write a megabyte of output, the door waiting after every line. On standard
// output it says "ready" once it listens, "watchers N" whenever that changes, and after the
// megabyte "flooded most-queued Q watchers N".
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "door/console/local_key.h"
#include "door/console/screen_console.h"
#include "door/io/console_watch.h"
#include "tests/programs/sample_console.h"

namespace {

using jolto::sample_console::PageFor;
using jolto::sample_console::SampleCaller;

class Door {
 public:
  Door(jolto::Env& env, jolto::ScreenConsole& console, jolto::ConsoleServer& server,
       jolto::SignalWatch& signals)
      : env_(env), console_(console), server_(server), signals_(signals) {}

  // One turn of the door's wait loop.
  bool Wait(int timeout_ms) {
    server_.Publish(console_.screen());
    std::vector<jolto::PollItem> items(1);
    items[0].fd = signals_.Fd();
    items[0].want_read = true;
    server_.AddPollItems(&items);
    if (!env_.Poll(&items, timeout_ms).ok()) return false;
    server_.Service();
    if (server_.Watchers() != watchers_) {
      watchers_ = server_.Watchers();
      std::printf("watchers %zu\n", watchers_);
      std::fflush(stdout);
    }
    return true;
  }

  void Flood() {
    std::string line(78, '.');
    line += "\r\n";
    size_t most = 0;
    for (size_t written = 0; written < (1u << 20); written += line.size()) {
      line[0] = static_cast<char>('A' + written / line.size() % 26);
      console_.Show(line);
      Wait(0);
      most = std::max(most, server_.QueuedBytes());
    }
    console_.Show("flood done\r\n");
    std::printf("flooded most-queued %zu watchers %zu\n", most, server_.Watchers());
    std::fflush(stdout);
  }

 private:
  jolto::Env& env_;
  jolto::ScreenConsole& console_;
  jolto::ConsoleServer& server_;
  jolto::SignalWatch& signals_;
  size_t watchers_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc != 2) {
    std::fprintf(stderr, "usage: watched_door WORK_DIR\n");
    return 2;
  }
  jolto::SignalWatch signals;
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  jolto::ScreenConsole console(*env, {});
  const jolto::StatusInfo info = SampleCaller();
  console.Show(
      "\x1b[2J\x1b[1;33;44mMain menu\x1b[0m of the door\r\n"
      "\xC9\xCD\xBB \xB0\xB1\xB2\xDB caf\x82\r\n");
  console.DrawStatusLine(1, info);
  std::unique_ptr<jolto::ConsoleServer> server = jolto::OfferConsole(*env, console, argv[1]);
  if (server == nullptr) {
    std::printf("%s\n", console.screen().RowText(25).c_str());
    return 3;
  }
  server->SetCaller(info.name, 1);
  std::printf("ready\n");
  std::fflush(stdout);

  Door door(*env, console, *server, signals);
  const uint64_t give_up = env->MonotonicMs() + 120000;
  while (env->MonotonicMs() < give_up) {
    if (!door.Wait(1000)) return 5;
    if (signals.StopRequested()) return 0;
    if (signals.TakeDumpRequest()) door.Flood();
    while (std::optional<jolto::LocalKey> key = console.ReadKey()) {
      console.Show("\r\nkey " + std::to_string(key->ch) + " " + std::to_string(key->scan));
      if (int page = PageFor(key->scan); page != 0) console.DrawStatusLine(page, info);
      if (key->ch == 'q') return 0;
    }
  }
  return 4;
}
