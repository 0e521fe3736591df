// NEWFILES.DAT: the files that arrived in the BBS's file areas since the caller's last call,
// with date, size and the description from each area's list.
#pragma once

#include <cstdint>
#include <string>

#include "door/packet/packet_input.h"

namespace jolto {

// Midnight starting the caller's last call date (MM-DD-YY as the BBS stores it), DOS packed;
// years 80..99 are 19xx, the others 20xx.
uint32_t NewFilesSince(const std::string& last_date);

struct NewFilesInput {
  Host& host;
  Progress& progress;
  const ConfigRecord& config;
  const BbsSetup& bbs;
  // The caller's door record, and his BBS record: rights and last call date.
  const UserRecord& user;
  const RaUser& caller;
  // Ends in the separator.
  const std::string& work_dir;
  // The caller's terminal takes ANSI.
  bool ansi = false;
};

// Builds the work directory's "NEWFILES.DAT" when the sysop sends it or lets the caller choose.
// A missing Files.Ra ends the run; a missing description list is told to the caller.
void BuildNewFilesList(const NewFilesInput& in);

}  // namespace jolto
