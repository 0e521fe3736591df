// The object that owns one whole run of the door: the host, the BBS's picture, the door's
// configuration and the caller's records, the open message base, the caller's line and the
// run state. Every part of the door receives it by reference; nothing lives in globals, so a
// test builds a run in a temporary directory.
#pragma once

#include <memory>

#include "common/archivers.h"
#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/hudson_base.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/user_file.h"
#include "door/io/caller_io.h"
#include "door/io/local_console.h"
#include "door/run/door_state.h"

namespace jolto {

struct DoorRun {
  DoorRun(Env& host_env, LocalConsole& local, RetryPolicy retry = {})
      : env(host_env), console(local), host{host_env, local, retry}, io(host_env, state, local) {}

  Env& env;
  LocalConsole& console;
  Host host;
  DoorState state;
  CallerIo io;

  BbsSetup bbs;
  ConfigRecord config;
  MessageAreas areas;
  ArchiverTable archivers;

  // Users.Jol, open from start-up to shutdown, and the caller's record in it.
  UserFile users;
  UserRecord user;
  // ExitInfo.Bbs as held in memory; its ExitUser is the caller's BBS user record in both modes.
  RaExitInfo exit_info;

  // Open from start-up step 21 to shutdown.
  std::unique_ptr<MessageBase> base;
};

}  // namespace jolto
