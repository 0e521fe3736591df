// Copying screens into the packet.
#include "door/packet/screens.h"

#include <array>
#include <memory>
#include <vector>

#include "common/file_util.h"
#include "common/text.h"
#include "door/io/text_display.h"

namespace jolto {
namespace {

// Puts screens, bulletins and the door's help file into the packet's work directory. CopyScreens
// and CopyBulletins first weigh the sysop's mode and the caller's wish, then have LocateScreen
// pick the file for the caller's ANSI setting and pass what it found on to CopyToPacket. A name
// that leads to no file is passed over, and a failed copy gives a local notice, so the remaining
// files still get their turn.
void CopyLocated(const ScreenCopy& copy, const LocatedScreen& screen,
                 const std::string& file_name) {
  if (screen.found) CopyToPacket(copy.host, screen.path, copy.work_dir, file_name);
}

}  // namespace

void CopyToPacket(Host& host, const std::string& path, const std::string& work_dir,
                  const std::string& file_name) {
  std::unique_ptr<File> source;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &source)) {
    return;
  }
  std::unique_ptr<File> target;
  // The two parts are joined as they are, so work_dir must already end in its separator.
  if (!host.env.Create(work_dir + file_name, &target).ok()) {
    host.notice.LocalNotice("Error opening screen copy file");
    IgnoreStatus(source->Close(), "opened to read only, and the copy is given up");
    return;
  }
  // A screen or bulletin mostly fits one piece: one read and one write.
  std::array<uint8_t, 16 * 1024> piece;
  for (;;) {
    size_t got = 0;
    if (!source->Read(piece.data(), piece.size(), &got).ok()) {
      host.notice.LocalNotice("Error reading screen file");
      break;
    }
    // End of file shows as a good read of zero bytes; an empty source thus leaves an empty file in
    // the packet.
    if (got == 0) break;
    if (!target->Write(piece.data(), got).ok()) {
      host.notice.LocalNotice("Error copying screen file");
      break;
    }
  }
  bool closed = source->Close().ok();
  // The target's Close stands left of && so that it runs even when closing the source has failed;
  // both failures together give one notice.
  closed = target->Close().ok() && closed;
  if (!closed) host.notice.LocalNotice("Error closing screen file");
}

void CopyScreens(const ScreenCopy& copy) {
  if (!Wanted(copy.config.ScreensMode, copy.user.WantScreens)) return;
  copy.progress.Line("Locating/Copying Welcome/News/Bye Screens");
  for (const std::string* name :
       {&copy.config.WelcomeScreen, &copy.config.NewsScreen, &copy.config.GoodbyeScreen}) {
    LocatedScreen screen = LocateScreen(copy.host.env, copy.display_dir, *name, copy.ansi);
    CopyLocated(copy, screen, screen.file_name);
  }
}

void CopyBulletins(const ScreenCopy& copy, bool send_help_file) {
  if (Wanted(copy.config.BulletinsMode, copy.user.WantBulletins)) {
    copy.progress.Line("Locating/Copying Bulletins");
    for (int i = 1; i <= ConfigRecord::kBulletins; ++i) {
      // Slots count from 1, the array from 0. An empty or missing slot leaves a gap and moves no
      // later number: a bulletin in slot 4 stays BLT-0.4 when slot 3 is empty.
      const std::string& name = copy.config.Bulletins[static_cast<size_t>(i - 1)];
      CopyLocated(copy, LocateScreen(copy.host.env, copy.display_dir, name, copy.ansi),
                  "BLT-0." + NumberText(i));
    }
  }
  std::string help = AddBackslash(copy.display_dir) + "JOLTO.HLP";
  // The caller's wish has no say here: under kAsk a caller who declined bulletins still gets the
  // help file.
  if (send_help_file && copy.config.BulletinsMode != ChoiceMode::kNo &&
      FileExists(copy.host.env, help)) {
    CopyToPacket(copy.host, help, copy.work_dir, "BLT-0.42");
  }
}

}  // namespace jolto
