// What building a packet reads, and what it gives back for the run to keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/hudson_base.h"
#include "common/per_area.h"
#include "common/user_file.h"
#include "door/io/progress.h"

namespace jolto {

struct PacketInput {
  Host& host;
  // What the caller is told while the packet is built.
  Progress& progress;
  // Open, with its MsgInfo read.
  MessageBase& base;
  const BbsSetup& bbs;
  const ConfigRecord& config;
  const MessageAreas& areas;
  // The caller's door record, and his BBS record with the call's limits in ExitUser.
  const UserRecord& user;
  const RaExitInfo& exit_info;
  // The caller's name upper-cased, as the export compares names.
  const std::string& caller_name_upper;
  const PerArea<bool>& area_available;
  const PerArea<bool>& area_selected;
  // The caller may post in the area: an extended packet tells the reader which areas are
  // read-only.
  const PerArea<bool>& area_writable;
  // Pointers as read from LastRead.Bbs, and the working copy the export advances.
  const PerArea<uint16_t>& last_read_base;
  const PerArea<uint16_t>& last_read_next;
  // HighMsg at start-up: anything above was posted during this run.
  uint16_t start_high_msg = 0;
  // Start-up, to the second, for CONTROL.DAT.
  const LocalTime& start_time;
  // Ends in the separator; the packet's files are written here.
  const std::string& work_dir;
  // The caller's terminal takes ANSI: the screens go in their ANSI form where they have one.
  bool ansi = false;
  // Run from the command line: the main scan does not check on the caller between its chunks.
  bool command_line_mode = false;
  // Put the help file into the packet as bulletin 42.
  bool send_help_file = false;
};

struct PacketResult {
  // The caller's door record with its limits lowered to the sysop's.
  UserRecord user;
  // The count shown and logged, and the messages per area.
  uint16_t exported_count = 0;
  PerArea<uint16_t> area_export_count;
  // The header records of the caller's personal mail that a good send flags as received (at
  // most 200).
  std::vector<uint32_t> flag_list;
  // The input's working pointers advanced past the exported messages.
  PerArea<uint16_t> last_read_next;
};

}  // namespace jolto
