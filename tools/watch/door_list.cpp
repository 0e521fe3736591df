// Finding the doors that run, and asking each who its caller is.
#include "tools/watch/door_list.h"

#include <algorithm>
#include <cctype>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/file_util.h"
#include "common/host/local_socket.h"
#include "door/console/console_server.h"

namespace jolto {
namespace {

// The number of a work directory's name, 0 for any other name.
int WorkNumber(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 5) return 0;
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  if (ext != ".JOL") return 0;
  int n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

std::string DoorTempPath(Host& host) {
  BbsSetup bbs = LoadBbsSetup(host);
  ConfigRecord config = LoadDoorConfig(host, LocateBbsFile(host.env, bbs, "Config.Jol"));
  const std::string temp = config.TempPath.empty() ? CurrentDirectory(host.env) : config.TempPath;
  return AddBackslash(host.env.FullPath(temp));
}

Status AskDoor(Env& env, RunningDoor* door) {
  door->answered = false;
  int fd = -1;
  if (Status connected = ConnectLocalSocket(door->socket, &fd); !connected.ok()) return connected;
  const std::string hello = HelloFrame(WatchRequest::kList);
  size_t sent = 0;
  if (Status said = SendSome(fd, hello.data(), hello.size(), &sent);
      !said.ok() || sent != hello.size()) {
    CloseLocalSocket(fd);
    return Status(said.ok() ? kDosWriteFailure : said.code(), "cannot ask " + door->socket);
  }
  FrameReader reader(DoorFrameAllowed);
  const uint64_t deadline = env.MonotonicMs() + kDoorAnswerMs;
  bool* const answered = &door->answered;
  for (uint64_t now = env.MonotonicMs(); now < deadline && !*answered; now = env.MonotonicMs()) {
    std::vector<PollItem> items(1);
    items[0].fd = fd;
    items[0].want_read = true;
    if (!env.Poll(&items, static_cast<int>(deadline - now)).ok()) break;
    char buf[512];
    size_t got = 0;
    bool eof = false;
    if (!ReceiveSome(fd, buf, sizeof buf, &got, &eof).ok()) break;
    reader.Feed(buf, got);
    WatchFrame frame;
    FrameReader::Result r = FrameReader::Result::kNeedMore;
    while (!*answered && (r = reader.Next(&frame)) == FrameReader::Result::kFrame) {
      if (frame.type == static_cast<uint8_t>(DoorMessage::kInfo)) {
        door->info = DecodeInfo(frame);
        *answered = true;
      } else if (frame.type == static_cast<uint8_t>(DoorMessage::kBye)) {
        door->note = frame.payload;
        eof = true;
        break;
      }
    }
    if (!*answered && (eof || r == FrameReader::Result::kBad)) break;
  }
  CloseLocalSocket(fd);
  return Status::Ok();
}

std::vector<RunningDoor> ListDoors(Env& env, const std::string& temp_path) {
  std::vector<RunningDoor> doors;
  std::vector<DirEntry> entries;
  if (!env.ListDir(temp_path, "*.JOL", &entries).ok()) return doors;
  for (const DirEntry& e : entries) {
    const int number = WorkNumber(e.name);
    if (!e.is_dir || number == 0) continue;
    RunningDoor door;
    door.work_dir = AddBackslash(temp_path + e.name);
    door.number = number;
    door.socket = door.work_dir + kConsoleSocketName;
    DirEntry socket;
    if (!env.Stat(door.socket, &socket).ok() || !socket.is_special) continue;
    // Nothing to watch where the door cannot be asked (it ended between the look and the ask).
    if (!AskDoor(env, &door).ok()) continue;
    if (!door.answered && door.note.empty()) door.note = "not answering";
    doors.push_back(std::move(door));
  }
  std::sort(doors.begin(), doors.end(),
            [](const RunningDoor& a, const RunningDoor& b) { return a.number < b.number; });
  return doors;
}

std::string LineName(uint8_t line) {
  return line == 0 ? "local" : "COM" + std::to_string(line);
}

std::string CallerText(const DoorInfo& info) {
  const std::string name = info.name.empty() ? "no caller yet" : info.name;
  return name + (info.line == 0 ? " at the local console" : " on " + LineName(info.line));
}

}  // namespace jolto
