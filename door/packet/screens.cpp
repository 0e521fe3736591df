// Locating screens and copying them into the packet.
#include "door/packet/screens.h"

#include <array>
#include <memory>
#include <vector>

#include "common/file_util.h"
#include "common/text.h"
#include "door/io/text_display.h"

namespace jolto {
namespace {

// Decides from the sysop's mode and the caller's wish whether extras go along, finds each file in
// the form that suits the terminal and copies it into the work directory. Both copy functions go
// through LocateScreen and CopyToPacket, and a screen that isn't found is passed over. ShowScreen
// shares the same lookup but displays the file to the caller. The wish counts only when the mode
// is kAsk.
bool Wanted(ChoiceMode mode, bool caller_wants) {
  return mode == ChoiceMode::kYes || (mode == ChoiceMode::kAsk && caller_wants);
}

void CopyLocated(const ScreenCopy& copy, const LocatedScreen& screen,
                 const std::string& file_name) {
  if (screen.Found) CopyToPacket(copy.host, screen.Path, copy.work_dir, file_name);
}

}  // namespace

ShownScreen ShowScreen(Host& host, CallerIo& io, const std::string& display_dir,
                       const std::string& name, std::string_view hot_keys) {
  const LocatedScreen screen = LocateScreen(host.env, display_dir, name, io.UsesAnsi());
  ShownScreen shown;
  shown.Found = screen.Found;
  if (screen.Found) shown.Key = DisplayTextFile(host, io, screen.Path, hot_keys);
  return shown;
}

LocatedScreen LocateScreen(Env& env, const std::string& display_dir, const std::string& name,
                           bool ansi) {
  LocatedScreen screen;
  std::string base = AddBackslash(display_dir) + name;
  // The order is the preference, as the search stops at the first form that exists.
  const std::vector<std::string> forms =
      ansi ? std::vector<std::string>{".ANS", ".ASC"} : std::vector<std::string>{".ASC"};
  for (const std::string& ext : forms) {
    if (FileExists(env, base + ext)) {
      screen.Found = true;
      // Built from the requested name, so the copy carries that spelling whatever the case of the
      // file on disk.
      screen.FileName = name + ext;
      screen.Path = base + ext;
      break;
    }
  }
  return screen;
}

void CopyToPacket(Host& host, const std::string& path, const std::string& work_dir,
                  const std::string& file_name) {
  std::unique_ptr<File> source;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &source)) {
    return;
  }
  std::unique_ptr<File> target;
  if (!host.env.Create(work_dir + file_name, &target).ok()) {
    host.notice.LocalNotice("Error opening screen copy file");
    // The source is already open here and has to be closed before giving up.
    IgnoreStatus(source->Close(), "opened to read only, and the copy is given up");
    return;
  }
  std::array<uint8_t, 512> piece;
  for (;;) {
    size_t got = 0;
    if (!source->Read(piece.data(), piece.size(), &got).ok()) {
      host.notice.LocalNotice("Error reading screen file");
      break;
    }
    // Reading nothing without an error marks the end of the file. A short piece is no end: 1500
    // bytes come as 512, 512 and 476, and then 0.
    if (got == 0) break;
    if (!target->Write(piece.data(), got).ok()) {
      host.notice.LocalNotice("Error copying screen file");
      // Leaves the loop rather than the function, so both files are still closed below.
      break;
    }
  }
  bool closed = source->Close().ok();
  // Close() stands first in the condition so that it runs even when closing the source failed; the
  // other way round, the && would skip it.
  closed = target->Close().ok() && closed;
  if (!closed) host.notice.LocalNotice("Error closing screen file");
}

void CopyScreens(const ScreenCopy& copy) {
  if (!Wanted(copy.config.ScreensMode, copy.user.WantScreens)) return;
  copy.io.SendLine("Locating/Copying Welcome/News/Bye Screens");
  for (const std::string* name :
       {&copy.config.WelcomeScreen, &copy.config.NewsScreen, &copy.config.GoodbyeScreen}) {
    LocatedScreen screen = LocateScreen(copy.host.env, copy.display_dir, *name, copy.ansi);
    // The screens keep their own file names, extension included, unlike the bulletins, which are
    // renamed.
    CopyLocated(copy, screen, screen.FileName);
  }
}

void CopyBulletins(const ScreenCopy& copy, bool send_help_file) {
  if (Wanted(copy.config.BulletinsMode, copy.user.WantBulletins)) {
    copy.io.SendLine("Locating/Copying Bulletins");
    for (int i = 1; i <= ConfigRecord::kBulletins; ++i) {
      const std::string& name = copy.config.Bulletins[static_cast<size_t>(i - 1)];
      // The slot gives the number, so a bulletin that isn't found leaves a gap: with slot 3
      // missing, slot 4 is still BLT-0.4.
      CopyLocated(copy, LocateScreen(copy.host.env, copy.display_dir, name, copy.ansi),
                  "BLT-0." + NumberText(i));
    }
  }
  // Stands outside the block above because the caller's wish doesn't apply to the help file, only
  // the sysop's mode.
  std::string help = AddBackslash(copy.display_dir) + "JOLTO.HLP";
  if (send_help_file && copy.config.BulletinsMode != ChoiceMode::kNo &&
      FileExists(copy.host.env, help)) {
    CopyToPacket(copy.host, help, copy.work_dir, "BLT-0.42");
  }
}

}  // namespace jolto
