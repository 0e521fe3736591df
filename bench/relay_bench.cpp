// A 4 MB packet sent by the door (the protocol front end's sz relayed to the caller's line on a
// pseudo-terminal) to the caller's rz, against sz sending the same file over the same kind of
// pseudo-terminal through a plain copy between its pipes and the terminal, in the same run; and
// the door's own CPU time per megabyte relayed. The caller's side is the same for both: rz on
// pipes behind a terminal program's copy to the master.
// Run by hand: build/bin/relay_bench [runs, default 5] [megabytes, default 4]; with
// JOLTO_BENCH_EACH set, every run's figures too.
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/config_file.h"
#include "common/host/signals.h"
#include "common/testing/temp_dir.h"
#include "door/io/child_run.h"
#include "door/io/transfer_test_fixture.h"

namespace {

using jolto::testing::CallerProgram;
using jolto::testing::CallerTerminal;

double ThreadCpuSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;  // of the sending side's thread: the door, or the plain copy
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The door: the default Zmodem slot's command line through the front end, relayed.
Timing ThroughTheDoor(jolto::Env& env, const std::string& work, const std::string& caller_dir) {
  jolto::testing::PtyPair pty;
  jolto::testing::VarEnv var_env(env);
  std::unique_ptr<jolto::CallerLine> line = jolto::testing::OpenCom1(var_env, pty.slave_path);
  jolto::testing::RecordingSink notices;
  jolto::ChildRunner runner(var_env, notices);
  jolto::ProtocolEntry slot = jolto::ConfigRecord::DefaultProtocols()[0];
  std::vector<std::string> args =
      jolto::SplitCommandTail(jolto::ExpandTemplate(slot.SendCommand, "BBSID.QWK", 1, 0, 0));
  std::filesystem::remove(caller_dir + "BBSID.QWK");
  auto start = std::chrono::steady_clock::now();
  CallerProgram caller(env, "rz", {}, caller_dir);
  CallerTerminal terminal(pty.master, caller, false);
  double cpu0 = ThreadCpuSeconds();
  // The front end is built beside this program.
  jolto::ChildResult o = runner.RunProtocol(env.ProgramDirectory() + "dsz", args, work, *line,
                                            jolto::TransferDirection::kSend);
  Timing t;
  t.cpu = ThreadCpuSeconds() - cpu0;
  int caller_exit = caller.Wait();
  t.wall = Since(start);
  if (o.exit_code != 0 || caller_exit != 0) std::fprintf(stderr, "door transfer failed\n");
  return t;
}

// sz on pipes, copied to and from the pseudo-terminal's slave as plainly as can be.
Timing Directly(jolto::Env& env, const std::string& work, const std::string& caller_dir) {
  jolto::testing::PtyPair pty;
  jolto::testing::VarEnv var_env(env);
  // The slave in raw mode, as the door has it.
  std::unique_ptr<jolto::CallerLine> line = jolto::testing::OpenCom1(var_env, pty.slave_path);
  int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  std::filesystem::remove(caller_dir + "BBSID.QWK");
  auto start = std::chrono::steady_clock::now();
  CallerProgram caller(env, "rz", {}, caller_dir);
  CallerTerminal terminal(pty.master, caller, false);
  double cpu0 = ThreadCpuSeconds();
  CallerProgram sender(env, "sz", {"BBSID.QWK"}, work);
  std::vector<char> out, in;
  char buf[16384];
  bool out_eof = false;
  while (!out_eof || !out.empty()) {
    struct pollfd fds[3] = {{out.empty() && !out_eof ? sender.out_fd() : -1, POLLIN, 0},
                            {slave, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                            {in.empty() ? -1 : sender.in_fd(), POLLOUT, 0}};
    ::poll(fds, 3, 1000);
    if (fds[0].revents != 0) {
      ssize_t n = ::read(sender.out_fd(), buf, sizeof buf);
      if (n > 0) out.assign(buf, buf + n);
      if (n == 0) out_eof = true;
    }
    if (!out.empty()) {
      ssize_t n = ::write(slave, out.data(), out.size());
      if (n > 0) out.erase(out.begin(), out.begin() + n);
    }
    if (in.empty() && (fds[1].revents & POLLIN) != 0) {
      ssize_t n = ::read(slave, buf, sizeof buf);
      if (n > 0) in.assign(buf, buf + n);
    }
    if (!in.empty() && sender.in_fd() >= 0) {
      ssize_t n = ::write(sender.in_fd(), in.data(), in.size());
      if (n > 0) in.erase(in.begin(), in.begin() + n);
      if (n < 0 && errno == EPIPE) in.clear();
    }
  }
  int sender_exit = sender.Wait();
  Timing t;
  t.cpu = ThreadCpuSeconds() - cpu0;
  int caller_exit = caller.Wait();
  t.wall = Since(start);
  ::close(slave);
  if (sender_exit != 0 || caller_exit != 0) std::fprintf(stderr, "direct transfer failed\n");
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 4;
  jolto::IgnoreBrokenPipes();
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  jolto::testing::TempDir dir;
  std::string work = dir.File("work/");
  std::string caller_dir = dir.File("caller/");
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(caller_dir);
  const std::string packet = jolto::testing::PacketBytes(megabytes << 20, false);
  jolto::testing::WriteText(work + "BBSID.QWK", packet);

  std::vector<double> door_wall, door_cpu, direct_wall, direct_cpu;
  for (int i = 0; i < runs; ++i) {
    Timing d = ThroughTheDoor(*env, work, caller_dir);
    if (jolto::testing::ReadText(caller_dir + "BBSID.QWK") != packet) {
      std::fprintf(stderr, "the packet arrived changed\n");
      return 1;
    }
    Timing p = Directly(*env, work, caller_dir);
    if (std::getenv("JOLTO_BENCH_EACH") != nullptr) {
      std::printf("  run %d: door %.3f s (cpu %.3f), directly %.3f s (cpu %.3f)\n", i + 1, d.wall,
                  d.cpu, p.wall, p.cpu);
    }
    door_wall.push_back(d.wall);
    door_cpu.push_back(d.cpu);
    direct_wall.push_back(p.wall);
    direct_cpu.push_back(p.cpu);
  }
  double mb = static_cast<double>(megabytes);
  std::printf("%zu MB packet, Zmodem over a pseudo-terminal, %d runs (best / median)\n", megabytes,
              runs);
  std::printf("  through the door:   %.3f s / %.3f s\n",
              *std::min_element(door_wall.begin(), door_wall.end()), Median(door_wall));
  std::printf("  sz directly:        %.3f s / %.3f s\n",
              *std::min_element(direct_wall.begin(), direct_wall.end()), Median(direct_wall));
  std::printf("  ratio (median):     %.2fx (goal: within 1.2x)\n",
              Median(door_wall) / Median(direct_wall));
  std::printf("  door CPU per MB:    %.2f ms (the plain copy: %.2f ms)\n",
              1000 * Median(door_cpu) / mb, 1000 * Median(direct_cpu) / mb);
  return 0;
}
