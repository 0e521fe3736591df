// Benchmark of the packet export, run by hand: building a caller's packet files (no archiver)
// from a full sample base, as a QWK packet, as the QWK packet with HEADERS.DAT and as a Blue
// Wave packet of the same messages, each against plain sequential reads of as many bytes of each
// file as its export read and plain writes of as many bytes as it wrote, measured in the same
// run; HEADERS.DAT and the Blue Wave packet against the plain QWK one; and the peak memory of
// the process. The caller takes every area, MaxMsgs 2000. The plain writes go into as many files
// as the packet has, since creating them is part of writing the packet.
// Usage: export_bench [sample BBS directory made by jolto-mkbbs]; without one, a sample of
// 32,767 messages is made in a scratch directory first (in a child process, so that its memory
// does not count).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/host/env_wrapper.h"
#include "common/hudson_base.h"
#include "common/text.h"
#include "common/user_file.h"
#include "door/console/local_console.h"
#include "door/packet/message_export.h"
#include "door/run/area_access.h"
#include "door/run/door_run.h"
#include "door/run/download_flow.h"
#include "tools/mkbbs/sample_bbs.h"

namespace jolto {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Swallows whatever the door would show, so that screen output costs nothing in the timings. It
// also serves as the notice sink while the sample is made.
class NullConsole : public LocalConsole {
 public:
  void Show(std::string_view) override {}
  void Flush() override {}
  void LocalNotice(const std::string&) override {}
};

// Bytes read and written per file, as the export moved them.
struct Traffic {
  // CountingFile keeps pointers to these values. A std::map leaves them in place when other files
  // are added; a container that moves its values would break the counters of files still open.
  std::map<std::string, uint64_t> read;
  std::map<std::string, uint64_t> written;
};

class CountingFile : public FileWrapper {
 public:
  CountingFile(std::unique_ptr<File> file, uint64_t* read, uint64_t* written)
      : FileWrapper(std::move(file)), read_(read), written_(written) {}
  Status Read(void* buf, size_t n, size_t* got) override {
    Status s = base().Read(buf, n, got);
    *read_ += *got;
    return s;
  }
  Status Write(const void* buf, size_t n) override {
    *written_ += n;
    return base().Write(buf, n);
  }

 private:
  uint64_t* read_;
  uint64_t* written_;
};

class CountingEnv : public EnvWrapper {
 public:
  CountingEnv(Env& base, Traffic& traffic) : EnvWrapper(base), traffic_(traffic) {}

  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override {
    Status s = EnvWrapper::Open(path, mode, share, file);
    Wrap(path, file);
    return s;
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    Status s = EnvWrapper::Create(path, file);
    Wrap(path, file);
    return s;
  }

 private:
  void Wrap(const std::string& path, std::unique_ptr<File>* file) {
    // A null file, as after a failed open, is left alone; the caller goes by the returned status.
    if (!*file) return;
    // The resolved path is the key because TimePlain passes it straight to ::open. Two spellings
    // that resolve to the same path share one counter.
    std::string host_path = ResolvePath(path);
    *file = std::make_unique<CountingFile>(std::move(*file), &traffic_.read[host_path],
                                           &traffic_.written[host_path]);
  }

  Traffic& traffic_;
};

// Fills root with the sample in a child process and returns root once the child has succeeded. On
// failure the whole benchmark ends with 1.
std::string MakeSample(const std::string& root) {
  std::filesystem::create_directories(root);
  std::fprintf(stderr, "making a sample of 32767 messages in %s\n", root.c_str());
  pid_t pid = fork();
  if (pid == 0) {
    std::unique_ptr<Env> env = NewPosixEnv();
    NullConsole quiet;
    Host host{*env, quiet, RetryPolicy{2, 0}};
    try {
      mkbbs::WriteSampleBbs(host, root, 1, 32767, [](const std::string&) {});
    } catch (const FatalErrorException& e) {
      std::fprintf(stderr, "%s\n", e.text().c_str());
      // _exit leaves without the exit handlers and stdio flushing that the child inherited from
      // the parent, which still has to do both itself.
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code, so WIFEXITED is tested before WEXITSTATUS is
  // used.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return root;
}

// One door run's state around the packet build, as start-up leaves it for this caller.
struct BenchRun {
  BenchRun(Env& env, LocalConsole& console, const std::string& work_dir, uint8_t mail_type,
           bool headers)
      : run(env, console, RetryPolicy{2, 0}) {
    run.bbs = LoadBbsSetup(run.host);
    run.config = LoadDoorConfig(run.host, LocateBbsFile(env, run.bbs, "Config.Jol"));
    run.areas = LoadMessageAreas(run.host, run.bbs);
    UserFile users = OpenUserFile(env, UserFilePath(run.bbs.MessageBaseDir), run.host.retry);
    std::string name = users.ReadAllUserRecords().at(0).UserName;
    users.Close();
    int32_t record = FindBbsUser(run.host, run.bbs, name);
    run.exit_info.ExitUser = ReadBbsUser(run.host, run.bbs, record);
    run.exit_info.TimeLimitMinutes = 60;
    run.exit_info.DownloadLimitKb = 1000;

    run.user = MakeNewUser(run.config, name);
    for (int n = 1; n <= 200; ++n) run.user.ActiveAreas.Set(n, true);
    run.config.MaxMsgs = 2000;
    run.user.MaxMsgs = 2000;
    run.user.SetScanAllAreas(true);
    run.user.MailType = mail_type;
    if (headers) {
      run.config.ConfigFlags |= ConfigRecord::kHeadersDat;
      run.user.SetHeadersDat(true);
    }

    DoorState& st = run.state;
    st.CommandLineMode = true;
    st.WorkDir = work_dir;
    st.CallerNameUpper = UpperCase(name);
    st.StartTime = env.Now();
    st.TimeLimitSecs = 3600;
    st.LimitStartSecs = run.io.SecondsNow();
    ComputeAreaAccess(st, run.areas, run.config, run.user, run.exit_info.ExitUser);
    run.base = std::make_unique<MessageBase>(run.host, run.bbs.MessageBaseDir, false);
    run.base->OpenMessageBase();
    run.base->ReadMsgInfo();
    st.StartHighMsg = run.base->MsgInfo().HighMsg;
  }

  DoorRun run;
};

double TimeExport(Env& env, const std::string& work_dir, uint8_t mail_type, bool headers,
                  uint16_t* exported) {
  NullConsole console;
  ClearDirectory(env, work_dir);
  BenchRun bench(env, console, work_dir, mail_type, headers);
  Clock::time_point t0 = Clock::now();
  PacketResult packet = BuildRunPacket(bench.run);
  double t = Seconds(t0);
  *exported = packet.exported_count;
  bench.run.base->CloseMessageBase();
  return t;
}

// Sequential reads of as many bytes from the start of each file as the export read, then
// plain writes of as many bytes into as many new files as it wrote, 64 KB at a time.
double TimePlain(const Traffic& traffic, const std::string& out_dir) {
  std::vector<uint8_t> buf(64 * 1024);
  Clock::time_point t0 = Clock::now();
  for (const auto& [path, bytes] : traffic.read) {
    // Opening a file makes an entry in both maps, so one that was only written stands here with 0
    // bytes.
    if (bytes == 0) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    uint64_t left = bytes;
    // If 150 KB were read from a 100 KB file, the reads give 64 and 36 KB, then the end is met,
    // and after the seek the last 50 KB come from the start again.
    while (left > 0) {
      ssize_t got = ::read(fd, buf.data(), std::min<uint64_t>(left, buf.size()));
      if (got <= 0) {
        // The export may read some bytes twice; read the file again.
        if (::lseek(fd, 0, SEEK_SET) != 0) break;
        continue;
      }
      left -= static_cast<uint64_t>(got);
    }
    ::close(fd);
  }
  for (const auto& [path, bytes] : traffic.written) {
    // Only the file name is kept, so the output lands in out_dir, which must end with a slash. The
    // data is whatever the reads left in the buffer; only its amount matters.
    std::string out = out_dir + std::filesystem::path(path).filename().string();
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    // A write may take fewer bytes than offered, so the loop goes by what was really written.
    for (uint64_t left = bytes; left > 0;) {
      ssize_t n = ::write(fd, buf.data(), std::min<uint64_t>(left, buf.size()));
      if (n <= 0) break;
      left -= static_cast<uint64_t>(n);
    }
    ::close(fd);
  }
  return Seconds(t0);
}

}  // namespace
}  // namespace jolto

int main(int argc, char** argv) {
  using namespace jolto;
  std::string scratch =
      (std::filesystem::temp_directory_path() / ("jolto-export-bench-" + std::to_string(getpid())))
          .string() +
      "/";
  std::string root = argc > 1 ? std::string(argv[1]) : MakeSample(scratch + "c/");
  if (root.back() != '/') root += '/';
  std::string drive = root.substr(0, root.size() - 1);
  setenv("JOLTO_DRIVE_C", drive.c_str(), 1);
  setenv("RA", mkbbs::kRaEnvValue, 1);
  std::string work = scratch + "work/";
  std::filesystem::create_directories(work);

  std::unique_ptr<Env> posix = NewPosixEnv();
  int status = 0;
  try {
    struct Form {
      const char* name;
      uint8_t mail_type;
      bool headers;
      Traffic traffic;
      uint16_t exported = 0;
      double best_export = 1e9;
      double best_plain = 1e9;
    };
    Form forms[] = {{"QWK", UserRecord::kMailQwk, false, {}},
                    {"QWK with HEADERS.DAT", UserRecord::kMailQwk, true, {}},
                    {"Blue Wave", UserRecord::kMailBlueWave, false, {}}};
    for (Form& f : forms) {
      CountingEnv counting(*posix, f.traffic);
      TimeExport(counting, work, f.mail_type, f.headers,
                 &f.exported);  // warms the cache, counts the bytes
    }
    std::string plain = scratch + "plain/";
    std::filesystem::create_directories(plain);
    // The forms take turns, so that whatever else the machine does weighs on both alike.
    for (int i = 0; i < 50; ++i) {
      for (Form& f : forms) {
        f.best_export =
            std::min(f.best_export, TimeExport(*posix, work, f.mail_type, f.headers, &f.exported));
        ClearDirectory(*posix, plain);
        f.best_plain = std::min(f.best_plain, TimePlain(f.traffic, plain));
      }
    }
    for (const Form& f : forms) {
      uint64_t read_total = 0;
      uint64_t written_total = 0;
      for (const auto& [path, bytes] : f.traffic.read) read_total += bytes;
      for (const auto& [path, bytes] : f.traffic.written) written_total += bytes;
      std::printf("%s packet\n", f.name);
      std::printf("  messages exported        %u\n", f.exported);
      std::printf("  bytes read / written     %llu / %llu in %zu files\n",
                  static_cast<unsigned long long>(read_total),
                  static_cast<unsigned long long>(written_total), f.traffic.written.size());
      for (const auto& [path, bytes] : f.traffic.read) {
        if (bytes >= 64 * 1024) {
          std::printf("    read %-19s %llu\n", std::filesystem::path(path).filename().c_str(),
                      static_cast<unsigned long long>(bytes));
        }
      }
      std::printf("  export (best of 50)      %.2f ms\n", f.best_export * 1000);
      std::printf("  plain reads + write      %.2f ms\n", f.best_plain * 1000);
      std::printf("  ratio                    %.2f x (goal: within 2 x)\n",
                  f.best_export / f.best_plain);
    }
    std::printf("HEADERS.DAT              %.1f %% more (goal: at most 15 %%)\n",
                (forms[1].best_export / forms[0].best_export - 1) * 100);
    std::printf("Blue Wave / QWK          %.2f x (goal: within 1.2 x)\n",
                forms[2].best_export / forms[0].best_export);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory              %.1f MB (goal: under 16 MB)\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
  } catch (const FatalErrorException& e) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return status;
}
