// Showing a screen file to the caller.
#include "door/io/text_display.h"

#include <memory>

#include "common/file_util.h"

namespace jolto {

namespace {

constexpr size_t kBlockSize = 256;

}  // namespace

void DisplayTextFile(Host& host, CallerIo& io, const std::string& path) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &file)) {
    host.notice.LocalNotice("Cannot Open TxtFile " + path);
    return;
  }
  const DoorIoState& state = io.State();
  char block[kBlockSize];
  while (state.OnlineFlag) {
    size_t got = 0;
    if (!file->Read(block, sizeof block, &got).ok()) {
      host.notice.LocalNotice("Error reading TxtFile");
      break;
    }
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) io.SendChar(static_cast<uint8_t>(block[i]));
  }
  if (!file->Close().ok()) host.notice.LocalNotice("Error closing TxtFile");
}

}  // namespace jolto
