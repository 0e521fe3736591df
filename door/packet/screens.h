// Copying the BBS's welcome, news and goodbye screens, the bulletins and the door's help file
// into the packet, each in the form the caller's terminal takes.
#pragma once

#include <string>

#include "common/config_file.h"
#include "common/host/host.h"
#include "common/user_file.h"
#include "door/io/progress.h"

namespace jolto {

// Copies the file into work_dir under file_name. Nothing here ends the run: a source that
// cannot be opened is skipped silently, other failures are local notices.
void CopyToPacket(Host& host, const std::string& path, const std::string& work_dir,
                  const std::string& file_name);

struct ScreenCopy {
  Host& host;
  Progress& progress;
  const ConfigRecord& config;
  const UserRecord& user;
  std::string display_dir;
  std::string work_dir;
  bool ansi = false;
};

// The welcome, news and goodbye screens, when the sysop sends them or lets the caller choose.
void CopyScreens(const ScreenCopy& copy);
// Bulletins 1..10 as BLT-0.1..BLT-0.10 (numbered by slot), and the help file JOLTO.HLP as
// BLT-0.42 when send_help_file is set and the sysop sends bulletins at all.
void CopyBulletins(const ScreenCopy& copy, bool send_help_file);

}  // namespace jolto
