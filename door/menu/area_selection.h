// The caller's choice of message areas on line: the paged list of the areas open to him, each
// switched on or off by number with its last-read pointer, and the reset of the pointers of all
// selected areas to one message number.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/per_area.h"
#include "common/user_file.h"
#include "door/io/caller_io.h"
#include "door/run/door_run.h"

namespace jolto {

// The run's last-read pointers: as read from LastRead.Bbs, and the working copy written back.
struct LastReadPointers {
  PerArea<uint16_t>& Base;
  PerArea<uint16_t>& Next;
};

// What area selection reads and changes of the run.
struct AreaSelection {
  const PerArea<bool>& AreaAvailable;
  PerArea<bool>& AreaSelected;
  LastReadPointers Pointers;
  // The caller's record's areas, kept for later runs.
  AreaSet& ActiveAreas;
  // The list's labels: the door's short name of an area, else the BBS's area name.
  const ConfigRecord& Config;
  const MessageAreas& BbsAreas;
  // The caller's screen length from the BBS user record; sizes the pages, unless his terminal
  // reports its window's rows, which then do (each page as the window is when it is shown).
  uint16_t ScreenLength = 0;
};

// Command S: until the caller quits (Q, B on the first page, N past the last) or goes off line.
// His cursor keys Down and Up page forward and back as N and B do, but never out of the list.
void SelectAreas(CallerIo& io, const AreaSelection& selection);

// Command R: one message number for the pointers of every selected area, from 1 to the highest
// message at start-up. high_msg_read is the caller's highest message read from the BBS user
// record, shown for reference.
void ResetAllPointers(CallerIo& io, uint16_t start_high_msg, uint16_t high_msg_read,
                      const PerArea<bool>& area_selected, const LastReadPointers& pointers);

// Commands S and R of the main menu, for the run's caller: his areas and pointers, his screen
// length and highest message read from the BBS user record.
void SelectAreas(DoorRun& run);
void ResetAllPointers(DoorRun& run);

// Asks for area's new last-read pointer (0 up to 32766); Enter keeps both pointers as they are.
void AskAreaPointer(CallerIo& io, int area, const LastReadPointers& pointers);

// A one-line note that stays a moment and is wiped again.
void ShowAreaNote(CallerIo& io, std::string_view text);

}  // namespace jolto
