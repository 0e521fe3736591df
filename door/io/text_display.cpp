// Showing a screen file to the caller.
#include "door/io/text_display.h"

#include <memory>

#include "common/file_util.h"

namespace jolto {

namespace {

constexpr size_t kBlockSize = 256;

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
  char block[kBlockSize];
  while (state.OnlineFlag) {
    uint8_t key = 0;
    if (io.GetKey(&key) && key != 0 && hot_keys.find(static_cast<char>(key)) != hot_keys.npos) {
      hot_key = key;
      break;
    }
    size_t got = 0;
    if (!file->Read(block, sizeof block, &got).ok()) {
      host.notice.LocalNotice("Error reading TxtFile");
      break;
    }
    if (got == 0) break;
    io.SendBlock(std::string_view(block, got));
  }
  if (!file->Close().ok()) host.notice.LocalNotice("Error closing TxtFile");
  return hot_key;
}

}  // namespace jolto
