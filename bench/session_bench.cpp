// Benchmark of a caller's session, run by hand: the door's processor time while it waits at the
// main menu for ten seconds (the goal: under 1% of one core), and how fast a 200 KB ANSI screen
// reaches a caller on a pseudo-terminal against cat writing the same bytes to the same kind of
// pseudo-terminal (the goal: within 1.5 times), each from the first byte the caller receives to
// the last: as the screen's own bytes, and translated for a caller whose terminal takes UTF-8
// (against cat of the screen in UTF-8).
// Usage: session_bench [directory of jolto, default: this program's] [runs, default 5]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/cp437.h"
#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/testing/program.h"
#include "tools/mkbbs/sample_bbs.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class NullSink : public jolto::NoticeSink {
 public:
  void LocalNotice(const std::string&) override {}
};

// The caller's end of a pseudo-terminal, read raw: no terminal emulator in the way, so both
// writers are measured against the same plain reader.
struct CallerEnd {
  int master = -1;
  std::string slave;
  std::string received;
  Clock::time_point first{};
  Clock::time_point last{};

  bool Open() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) return false;
    slave = name;
    return true;
  }
  // Reads until the received bytes hold text, or timeout_ms pass; false on a closed terminal.
  bool Until(const std::string& text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[65536];
    while (received.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      struct pollfd p {};
      p.fd = master;
      p.events = POLLIN;
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) return false;
      if (received.empty()) first = Clock::now();
      last = Clock::now();
      received.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  void Close() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

// A program in a session of its own, its output to out_fd (or /dev/null), nothing for input.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& dir, int out_fd) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = jolto::testing::StartProgramOn(program, args, env, dir,
                                                   {null, out_fd >= 0 ? out_fd : null, null});
  ::close(null);
  return pid;
}

// User and system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all;
  std::getline(stat, all);
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Best(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Config.Jol's choice of UTF-8 for every caller.
void SetUtf8Callers(jolto::Env& env, const std::string& ra_dir, jolto::Utf8Callers mode) {
  jolto::ConfigRecord config = jolto::LoadConfigFile(env, ra_dir);
  config.SetUtf8CallersMode(mode);
  jolto::SaveConfigFile(env, ra_dir, config);
}

// About 200 KB of coloured lines, ended by a mark the reader waits for.
std::string AnsiScreen() {
  static const char* kColours[] = {"1;33;44", "0;36;40", "1;37;41", "0;32;40", "1;35;40"};
  std::string s = "\x1b[2J\x1b[H";
  for (int line = 0; s.size() < 200 * 1024; ++line) {
    s += "\x1b[" + std::string(kColours[line % 5]) + "m";
    for (int i = 0; i < 70; ++i) s += static_cast<char>(0xB0 + (line + i) % 3);
    s += "\x1b[0m line " + std::to_string(line) + "\r\n";
  }
  return s + "END-OF-SCREEN";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jolto;
  const std::string bin = argc > 1 ? fs::absolute(argv[1]).string()
                                   : fs::read_symlink("/proc/self/exe").parent_path().string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string door = bin + "/jolto";
  std::unique_ptr<Env> env = NewPosixEnv();
  NullSink sink;
  env->SetNoticeSink(&sink);
  Host host{*env, sink, RetryPolicy{1, 0}};
  char scratch_name[] = "/tmp/session-bench-XXXXXX";
  const std::string scratch = std::string(::mkdtemp(scratch_name)) + "/";
  ::signal(SIGPIPE, SIG_IGN);

  try {
    fs::create_directories(scratch + "c");
    fs::create_directories(scratch + "start");
    mkbbs::WriteSampleBbs(
        host, scratch + "c/", 1, 300, [](const std::string&) {}, true);
    const std::vector<std::string> door_env = {"JOLTO_DRIVE_C=" + scratch + "c", "RA=C:\\RA",
                                               "PATH=/usr/bin:/bin"};

    const std::string ra_dir = scratch + "c/RA/";
    SetUtf8Callers(*env, ra_dir, Utf8Callers::kNo);

    // Waiting at the menu.
    {
      CallerEnd caller;
      if (!caller.Open()) throw std::runtime_error("no pseudo-terminal");
      std::vector<std::string> e = door_env;
      e.push_back("JOLTO_COM1=" + caller.slave);
      const pid_t pid = Spawn(door, {}, e, scratch + "start", -1);
      if (!caller.Until("Your choice:", 30000)) throw std::runtime_error("no menu");
      const double before = CpuSeconds(pid);
      const Clock::time_point t0 = Clock::now();
      caller.Until("never comes", 10000);
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      const double cpu = CpuSeconds(pid) - before;
      caller.Close();
      ::waitpid(pid, nullptr, 0);
      std::printf(
          "waiting at the menu: %.3f s of processor time in %.1f s, %.3f%% of one core "
          "(goal under 1%%)\n",
          cpu, wall, 100.0 * cpu / wall);
    }

    // A 200 KB ANSI screen: the door's opening screen, and cat of the bytes the caller gets.
    const std::string screen = AnsiScreen();
    const std::string screen_path = scratch + "c/RA/TXT/JOL-OPEN.ANS";
    {
      std::ofstream out(screen_path, std::ios::binary);
      out << screen;
    }
    std::string utf8_screen;
    AppendCp437AsUtf8(screen, &utf8_screen);
    const std::string utf8_path = scratch + "screen.utf8";
    {
      std::ofstream out(utf8_path, std::ios::binary);
      out << utf8_screen;
    }
    for (const bool utf8 : {false, true}) {
      SetUtf8Callers(*env, ra_dir, utf8 ? Utf8Callers::kYes : Utf8Callers::kNo);
      const std::string& cat_path = utf8 ? utf8_path : screen_path;
      std::vector<double> door_ms;
      std::vector<double> cat_ms;
      for (int run = 0; run < runs; ++run) {
        CallerEnd caller;
        if (!caller.Open()) throw std::runtime_error("no pseudo-terminal");
        std::vector<std::string> e = door_env;
        e.push_back("JOLTO_COM1=" + caller.slave);
        const pid_t pid = Spawn(door, {}, e, scratch + "start", -1);
        if (!caller.Until("END-OF-SCREEN", 60000)) throw std::runtime_error("no screen");
        door_ms.push_back(Ms(caller.first, caller.last));
        caller.Close();
        ::waitpid(pid, nullptr, 0);

        CallerEnd cat_caller;
        if (!cat_caller.Open()) throw std::runtime_error("no pseudo-terminal");
        const int slave = ::open(cat_caller.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios raw;
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        const pid_t cat = Spawn("/bin/cat", {cat_path}, {}, scratch, slave);
        if (!cat_caller.Until("END-OF-SCREEN", 60000)) {
          throw std::runtime_error("cat did not finish");
        }
        cat_ms.push_back(Ms(cat_caller.first, cat_caller.last));
        ::waitpid(cat, nullptr, 0);
        ::close(slave);
        cat_caller.Close();
      }
      // The best of the runs shows what each can do; the medians how a loaded machine treats them.
      const double d = Best(door_ms);
      const double c = Best(cat_ms);
      std::printf(
          "200 KB ANSI screen to a caller on a pseudo-terminal%s: door %.2f ms, cat %.2f ms "
          "(best of %d), %.2fx (goal within 1.5x); medians %.2f ms and %.2f ms\n",
          utf8 ? " in UTF-8" : "", d, c, runs, d / c, Median(door_ms), Median(cat_ms));
    }
  } catch (const FatalErrorException& e) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    fs::remove_all(scratch);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fs::remove_all(scratch);
    return 1;
  }
  fs::remove_all(scratch);
  return 0;
}
