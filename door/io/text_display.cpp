// Showing a screen file to the caller, and finding one.
#include "door/io/text_display.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/file_util.h"

namespace jolto {

namespace {

constexpr size_t kBlockSize = 256;
// The file is read this much at a time; the blocks, and the looks for a key between them, stay
// 256 bytes.
constexpr size_t kReadSize = 32 * kBlockSize;

}  // namespace

uint8_t DisplayTextFile(Host& host, CallerIo& io, const std::string& path,
                        std::string_view hot_keys) {
  io.DrawStatusLine();
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &file)) {
    host.notice.LocalNotice("Cannot Open TxtFile " + path);
    return 0;
  }
  const DoorIoState& state = io.State();
  uint8_t hot_key = 0;
  std::vector<char> buffer(kReadSize);
  size_t held = 0;
  size_t at = 0;
  while (state.OnlineFlag) {
    uint8_t key = 0;
    if (io.GetKey(&key) && key != 0 && hot_keys.find(static_cast<char>(key)) != hot_keys.npos) {
      hot_key = key;
      break;
    }
    if (at == held) {
      at = 0;
      if (!file->Read(buffer.data(), buffer.size(), &held).ok()) {
        host.notice.LocalNotice("Error reading TxtFile");
        break;
      }
      if (held == 0) break;
    }
    const size_t block = std::min(kBlockSize, held - at);
    io.SendBlock(std::string_view(buffer.data() + at, block));
    at += block;
  }
  if (!file->Close().ok()) host.notice.LocalNotice("Error closing TxtFile");
  return hot_key;
}

LocatedScreen LocateScreen(Env& env, const std::string& display_dir, const std::string& name,
                           bool ansi) {
  LocatedScreen screen;
  // An empty name (a bulletin slot the sysop left free) names no screen: a DOS file name has a
  // base name, so not even a file called .ASC would be it.
  if (name.empty()) return screen;
  std::string base = AddBackslash(display_dir) + name;
  const std::vector<std::string> forms =
      ansi ? std::vector<std::string>{".ANS", ".ASC"} : std::vector<std::string>{".ASC"};
  for (const std::string& ext : forms) {
    if (FileExists(env, base + ext)) {
      screen.found = true;
      screen.file_name = name + ext;
      screen.path = base + ext;
      break;
    }
  }
  return screen;
}

ShownScreen ShowScreen(Host& host, CallerIo& io, const std::string& display_dir,
                       const std::string& name, std::string_view hot_keys) {
  const LocatedScreen screen = LocateScreen(host.env, display_dir, name, io.UsesAnsi());
  ShownScreen shown;
  shown.found = screen.found;
  if (screen.found) shown.key = DisplayTextFile(host, io, screen.path, hot_keys);
  return shown;
}

}  // namespace jolto
