// The doors running on this BBS, found the way the door makes its work directory: each work
// directory under the temporary path of Config.Jol that holds a console socket, asked who its
// caller is.
#pragma once

#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/host/host.h"
#include "door/console/console_protocol.h"

namespace jolto {

// How long a door may take to answer; it answers at its next wait, which comes within moments.
inline constexpr int kDoorAnswerMs = 3000;

struct RunningDoor {
  std::string work_dir;  // ends in "/"
  int number = 0;        // of the work directory's name, 1976.JOL and on
  std::string socket;
  bool answered = false;  // false: the socket is live but the door gave no info
  std::string note;       // then why, when it said
  DoorInfo info;
};

// Where the doors make their work directories: the temporary path of Config.Jol, found through
// the BBS's directories as the door finds it, or the current directory when it names none (the
// door then uses its own start directory). Failures are fatal with the door's texts.
std::string DoorTempPath(Host& host);

// Every door with a live console socket under temp_path, by work directory number, each asked
// who its caller is. They are asked together, in one wait over all their sockets, so doors that
// do not answer cost kDoorAnswerMs in all, not each. A socket that nothing answers on any more (a
// run that crashed) is left out; a door that is there but has not answered in time is listed
// unanswered, with what it said instead, if anything, as its note.
std::vector<RunningDoor> ListDoors(Env& env, const std::string& temp_path);

// "COM1", or "local" for a caller at the door's own console.
std::string LineName(uint8_t line);
// "Ann Caller on COM1", "Ann Caller at the local console", or that no caller is known yet.
std::string CallerText(const DoorInfo& info);

}  // namespace jolto
