// The door's run state: one record read and set by the flows of the run, and the per-area
// arrays computed once at start-up. Caller I/O sees its own part of it, DoorIoState.
#pragma once

#include <cstdint>
#include <string>

#include "common/host/env.h"
#include "common/per_area.h"
#include "door/io/io_state.h"
#include "door/io/spinner.h"

namespace jolto {

struct DoorState : DoorIoState {
  // Started with U: import a reply packet and build nothing.
  bool UploadOnly = false;
  // Both end in the host separator; WorkDir is empty until created.
  std::string StartDir;
  std::string WorkDir;
  std::string CallerNameUpper;
  // The caller's record in Users.Bbs, and so in LastRead.Bbs.
  int32_t CallerRecordIndex = 0;
  // Bits per second from the drop file: 32 bits, as a telnet front end's 115200 needs more
  // than 16.
  uint32_t CallerBaud = 0;
  // DOS packed date-time of start-up, for CONTROL.DAT.
  uint32_t StartStamp = 0;
  // The same moment to the second (the packed form keeps only even seconds), for the packet
  // date of CONTROL.DAT.
  LocalTime StartTime;
  // HighMsg of MsgInfo.Bbs at start-up: anything above was posted during this run.
  uint16_t StartHighMsg = 0;
  // The last download failed or was declined: LastRead.Bbs is then not written at exit. Set at
  // shutdown from what the run's downloads came to.
  bool ErrorFlag = false;
  // Packets sent or handed over in this run: a form that numbers its packets names the next one
  // by it.
  int PacketsDelivered = 0;
  // Put the help file into the next packet as bulletin 42.
  bool SendHelpFile = false;
  // Command A: no Press Enter pauses and no packet-size question.
  bool AutoMode = false;
  // The caller asked to be logged off after the download.
  bool GoodbyeAfterTransfer = false;
  // Ends the main menu.
  bool QuitFlag = false;

  PerArea<bool> AreaAvailable;
  PerArea<bool> AreaSelected;
  PerArea<bool> AreaWritable;
  // Pointers as read from LastRead.Bbs; the export compares against these.
  PerArea<uint16_t> LastReadBase;
  // Working copy advanced by the export; what LastRead.Bbs receives at exit.
  PerArea<uint16_t> LastReadNext;

  // The export's and the new-files list's progress display, carried on from packet to packet.
  ProgressSpinner Spinner;

  // Whether a step that pauses for the caller's Enter does so: not when nobody is there to
  // press it, nor under command A or before the log-off after a transfer.
  bool PausesForEnter() const { return !CommandLineMode && !AutoMode && !GoodbyeAfterTransfer; }
};

}  // namespace jolto
