// The object that owns one whole run of the door: the host, the BBS's picture, the door's
// configuration and the caller's records, the open message base, the caller's line, the child
// programs and the run state. Every part of the door receives it by reference; nothing lives in
// globals, so a test builds a run in a temporary directory.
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
#include "door/run/door_state.h"

namespace jolto {

struct DoorRun {
  DoorRun(Env& host_env, LocalConsole& local, RetryPolicy retry = {})
      : env(host_env),
        console(local),
        host{host_env, local, retry},
        io(host_env, state, local),
        children(host_env, local, [&local](std::string_view bytes) { local.Show(bytes); }) {}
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

  // Open from start-up to shutdown.
  std::unique_ptr<MessageBase> base;
};

}  // namespace jolto
