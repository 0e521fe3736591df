// Listing the doors, choosing one, and watching it.
#include "tools/watch/watch_main.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "common/cp437.h"
#include "common/file_util.h"
#include "common/host/host.h"
#include "door/console/console_server.h"
#include "tools/watch/door_list.h"
#include "tools/watch/watch_session.h"

namespace jolto {
namespace {

constexpr int kExitFailed = 1;
class StreamNotices : public NoticeSink {
 public:
  explicit StreamNotices(std::ostream& err) : err_(err) {}
  void LocalNotice(const std::string& text) override {
    err_ << kWatchProgram.name << ": " << text << '\n';
  }

 private:
  std::ostream& err_;
};

// What the door, the BBS's files or the command line say, as the sysop's terminal shows it: in
// its character set, and with no byte that could steer it.
class TerminalText {
 public:
  // The program has set its locale; the texts are shown as its character set can.
  TerminalText() : unicode_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {}
  std::string operator()(std::string_view text) const {
    std::string shown;
    AppendCp437ForTerminal(text, unicode_, &shown);
    return shown;
  }
  // A path of this host is in the host's own encoding already: only its controls are shown so.
  static std::string Path(std::string_view path) {
    std::string shown;
    for (const char ch : path) {
      const auto byte = static_cast<uint8_t>(ch);
      if (byte < 0x20 || byte == 0x7F) {
        AppendCp437ForTerminal(std::string_view(&ch, 1), false, &shown);
      } else {
        shown.push_back(ch);
      }
    }
    return shown;
  }

 private:
  bool unicode_;
};

// Five digits at most keep std::stoi in WatchMain within range; a longer run of digits is taken as
// a path instead. The empty check is needed because all_of is true for an empty string.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() <= 5 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string Label(const RunningDoor& door) {
  return std::to_string(door.number) + ".JOL";
}

void PrintDoors(std::ostream& out, const TerminalText& shown, const std::string& temp,
                const std::vector<RunningDoor>& doors) {
  if (doors.empty()) {
    out << "No door is running under " << TerminalText::Path(temp) << '\n';
    return;
  }
  out << "Doors running under " << TerminalText::Path(temp) << '\n';
  for (const RunningDoor& door : doors) {
    std::string number = std::to_string(door.number);
    number.resize(std::max<size_t>(number.size(), 6), ' ');
    std::string line = door.answered ? LineName(door.info.line) : "-";
    line.resize(std::max<size_t>(line.size(), 7), ' ');
    std::string caller = !door.answered           ? "(" + door.note + ")"
                         : door.info.name.empty() ? "(no caller yet)"
                                                  : door.info.name;
    out << "  " << number << line << shown(caller) << '\n';
  }
}

// The door a number names: its work directory's number first, else the line its caller is on.
Status ChooseDoor(const std::vector<RunningDoor>& doors, int n, const RunningDoor** chosen) {
  *chosen = nullptr;
  for (const RunningDoor& door : doors) {
    if (door.number == n) {
      *chosen = &door;
      return Status::Ok();
    }
  }
  for (const RunningDoor& door : doors) {
    if (!door.answered || door.info.line != n) continue;
    if (*chosen != nullptr) {
      *chosen = nullptr;
      return Status(kDosInvalidData, "Several doors are on " + LineName(static_cast<uint8_t>(n)) +
                                         ": give the work directory's number");
    }
    *chosen = &door;
  }
  if (*chosen == nullptr) return Status(kDosFileNotFound, "No door runs as " + std::to_string(n));
  return Status::Ok();
}

// The work directory's name, for the sysop: "1976.JOL" of ".../1976.JOL/console.sock".
std::string DirectoryName(const std::string& socket) {
  const size_t slash = socket.rfind('/');
  // With the slash at 0 there is no directory name before it, and slash - 1 would wrap, so the
  // text is returned whole.
  if (slash == std::string::npos || slash == 0) return socket;
  const size_t before = socket.rfind('/', slash - 1);
  // For "/t/1976.JOL/console.sock" slash is 11 and before is 2, so from is 3 and eight characters
  // are taken. Without an earlier slash the name starts at 0.
  const size_t from = before == std::string::npos ? 0 : before + 1;
  return socket.substr(from, slash - from);
}

int Watch(Env& env, const std::string& socket, const std::string& label, std::ostream& out,
          std::ostream& err) {
  const WatchEnd end = WatchDoor(env, socket, label);
  const std::string message = TerminalText()(end.message);
  if (end.exit_code == 0) {
    out << message << '\n';
  } else {
    err << kWatchProgram.name << ": " << message << '\n';
  }
  return end.exit_code;
}

}  // namespace

int WatchMain(Env& env, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err) {
  if (args.size() > 1) return UsageError(kWatchProgram, "watches one door at a time", err);
  StreamNotices notices(err);
  if (args.empty() || IsNumber(args[0])) {
    Host host{env, notices, {}};
    const std::string temp = DoorTempPath(host);
    const std::vector<RunningDoor> doors = ListDoors(env, temp);
    const TerminalText shown;
    if (args.empty()) {
      PrintDoors(out, shown, temp, doors);
      return 0;
    }
    const RunningDoor* door = nullptr;
    const Status chosen = ChooseDoor(doors, std::stoi(args[0]), &door);
    if (!chosen.ok() || door == nullptr) {
      err << kWatchProgram.name << ": " << chosen.message() << '\n';
      PrintDoors(err, shown, temp, doors);
      return kExitFailed;
    }
    return Watch(env, door->socket, Label(*door), out, err);
  }

  // A work directory by its path, or its socket.
  std::string socket = args[0];
  DirEntry entry;
  if (env.Stat(socket, &entry).ok() && entry.is_dir) {
    socket = AddBackslash(socket) + kConsoleSocketName;
  }
  return Watch(env, socket, DirectoryName(socket), out, err);
}

}  // namespace jolto
