// The object that owns one whole run of the door: the host, the BBS's picture, the door's
// configuration and the caller's records, the open message base, the caller's line, the sysop's
// keys, the child programs and the run state. Every part of the door receives it by reference;
// nothing lives in globals, so a test builds a run in a temporary directory.
#pragma once

#include <memory>

#include "common/archivers.h"
#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "common/user_file.h"
#include "door/console/local_console.h"
#include "door/io/caller_io.h"
#include "door/io/child_run.h"
#include "door/io/console_watch.h"
#include "door/io/sysop_keys.h"
#include "door/line/caller_line.h"
#include "door/run/door_state.h"

namespace jolto {

struct DoorRun {
  DoorRun(Env& host_env, LocalConsole& local, RetryPolicy retry = {})
      : env(host_env),
        console(local),
        host{host_env, local, retry},
        io(host_env, state, local),
        children(host_env, local,
                 [&local](std::string_view bytes) { local.ShowChildOutput(bytes); }) {
    io.SetSysopSide(&sysop);
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  Env& env;
  LocalConsole& console;
  Host host;
  DoorState state;
  CallerIo io;
  ChildRunner children;

  BbsSetup bbs;
  ConfigRecord config;
  MessageAreas areas;
  ArchiverTable archivers;

  // Users.Jol, open from start-up to shutdown, and the caller's record in it.
  UserFile users;
  UserRecord user;
  // The caller's BBS user record is exit_info.ExitUser in both modes. ExitInfo.Bbs itself is
  // open for the whole run in BBS mode; in command-line mode there is no such file.
  RaExitInfo exit_info;
  std::unique_ptr<File> exit_info_file;

  // The caller's line when the caller is remote, from start-up to shutdown.
  std::unique_ptr<CallerLine> line;
  // The status line and the sysop's keys, over the exit information above.
  SysopKeys sysop{io, exit_info};
  // The local console offered to watchers, from BBS mode's start-up to shutdown.
  std::unique_ptr<ConsoleWatch> watch;

  // Open from start-up to shutdown.
  std::unique_ptr<MessageBase> base;
  // The BBS log as the base's and the duplicate table's notes reach it; made at start-up.
  std::unique_ptr<BbsLogSink> log_sink;
};

}  // namespace jolto
