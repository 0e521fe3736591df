// Finding the doors that run, and asking each who its caller is.
#include "tools/watch/door_list.h"

#include <algorithm>
#include <cctype>
#include <memory>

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
  // At most five characters may stand before the dot, so the number stays at or below 99999 and
  // cannot overflow the int. A bare ".JOL" has no number.
  if (dot == 0 || dot == std::string::npos || dot > 5) return 0;
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  if (ext != ".JOL") return 0;
  int n = 0;
  for (size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    // "1976" builds up as 1, 19, 197, 1976. "0.JOL" ends as 0 too, which ListDoors reads as no
    // work directory.
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// A door being asked: its connection and what has come on it so far.
struct Asking {
  RunningDoor door;
  int fd = -1;
  FrameReader reader{DoorFrameAllowed};
  bool done = false;  // answered, or said why not, or gone
};

// Connects and sends the question; false when the door cannot be asked (it ended between the
// look and the ask).
bool StartAsking(Asking* a) {
  if (!ConnectLocalSocket(a->door.socket, &a->fd).ok()) return false;
  const std::string hello = HelloFrame(WatchRequest::kList);
  size_t sent = 0;
  if (!SendSome(a->fd, hello.data(), hello.size(), &sent).ok() || sent != hello.size()) {
    CloseLocalSocket(a->fd);
    a->fd = -1;
    return false;
  }
  return true;
}

// Takes in what came on the connection.
void TakeAnswer(Asking* a) {
  char buf[512];
  size_t got = 0;
  bool eof = false;
  if (!ReceiveSome(a->fd, buf, sizeof buf, &got, &eof).ok()) eof = true;
  a->reader.Feed(buf, got);
  WatchFrame frame;
  FrameReader::Result r = FrameReader::Result::kNeedMore;
  while (!a->done && (r = a->reader.Next(&frame)) == FrameReader::Result::kFrame) {
    if (frame.type == static_cast<uint8_t>(DoorMessage::kInfo)) {
      a->door.info = DecodeInfo(frame);
      a->door.answered = true;
      a->done = true;
    } else if (frame.type == static_cast<uint8_t>(DoorMessage::kBye)) {
      a->door.note = frame.payload;
      a->done = true;
    }
  }
  if (eof || r == FrameReader::Result::kBad) a->done = true;
}

}  // namespace

std::string DoorTempPath(Host& host) {
  BbsSetup bbs = LoadBbsSetup(host);
  ConfigRecord config = LoadDoorConfig(host, LocateBbsFile(host.env, bbs, "Config.Jol"));
  const std::string temp = config.TempPath.empty() ? CurrentDirectory(host.env) : config.TempPath;
  return AddBackslash(host.env.FullPath(temp));
}

std::vector<RunningDoor> ListDoors(Env& env, const std::string& temp_path) {
  std::vector<DirEntry> entries;
  if (!env.ListDir(temp_path, "*.JOL", &entries).ok()) return {};
  std::vector<std::unique_ptr<Asking>> asking;
  for (const DirEntry& e : entries) {
    const int number = WorkNumber(e.name);
    if (!e.is_dir || number == 0) continue;
    auto a = std::make_unique<Asking>();
    a->door.work_dir = AddBackslash(temp_path + e.name);
    a->door.number = number;
    a->door.socket = a->door.work_dir + kConsoleSocketName;
    DirEntry socket;
    if (!env.Stat(a->door.socket, &socket).ok() || !socket.is_special) continue;
    if (StartAsking(a.get())) asking.push_back(std::move(a));
  }

  // One wait over every door not done yet, until each is done or the answer time is up.
  const uint64_t deadline = env.MonotonicMs() + kDoorAnswerMs;
  std::vector<PollItem> items;
  std::vector<Asking*> waiting;
  for (uint64_t now = env.MonotonicMs(); now < deadline; now = env.MonotonicMs()) {
    items.clear();
    waiting.clear();
    for (const auto& a : asking) {
      if (a->done) continue;
      items.push_back(PollItem{.fd = a->fd, .want_read = true});
      waiting.push_back(a.get());
    }
    if (waiting.empty() || !env.Poll(&items, static_cast<int>(deadline - now)).ok()) break;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (items[i].readable || items[i].hangup) TakeAnswer(waiting[i]);
    }
  }

  std::vector<RunningDoor> doors;
  for (const auto& a : asking) {
    CloseLocalSocket(a->fd);
    if (!a->door.answered && a->door.note.empty()) a->door.note = "not answering";
    doors.push_back(std::move(a->door));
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
