// The door's run state: one record read and set by every part of the door, and the per-area
// arrays computed once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/area_number.h"
#include "common/host/env.h"
#include "door/packet/spinner.h"

namespace jolto {

// One value per message area, indexed by the area number 1..200 as everywhere in the door. An
// index outside 1..200 is a programming error and throws rather than touching a neighbour.
template <typename T>
class PerArea {
 public:
  static constexpr int kAreas = kMessageAreaCount;

  T& operator[](int area) { return values_[Slot(area)]; }
  const T& operator[](int area) const { return values_[Slot(area)]; }
  void Clear() { values_.fill(T{}); }

  // The values in area order, area 1 first (the layout of a LastRead.Bbs record).
  std::array<T, kAreas>& Values() { return values_; }
  const std::array<T, kAreas>& Values() const { return values_; }

 private:
  static size_t Slot(int area) { return AreaSlot(area); }
  std::array<T, kAreas> values_{};
};

struct DoorState {
  // 0: the caller sits at the local console; n: serial port COMn.
  uint8_t RemotePort = 0;
  // Started with L or U for a named user; the BBS's drop files are not read.
  bool CommandLineMode = false;
  // Started with U: import a reply packet and build nothing.
  bool UploadOnly = false;
  // Both end in the host separator; WorkDir is empty until created.
  std::string StartDir;
  std::string WorkDir;
  std::string CallerNameUpper;
  // The caller's record in Users.Bbs, and so in LastRead.Bbs.
  int32_t CallerRecordIndex = 0;
  uint16_t CallerBaud = 0;
  int32_t TimeLimitSecs = 0;
  // SecondsNow when the limit started counting.
  int32_t LimitStartSecs = 0;
  // DOS packed date-time of start-up, for CONTROL.DAT.
  uint32_t StartStamp = 0;
  // The same moment to the second (the packed form keeps only even seconds), for the packet
  // date of CONTROL.DAT.
  LocalTime StartTime;
  // HighMsg of MsgInfo.Bbs at start-up: anything above was posted during this run.
  uint16_t StartHighMsg = 0;
  // The door's single stop signal: once cleared it stays cleared and every loop winds down.
  bool OnlineFlag = true;
  // The last download failed or was declined: LastRead.Bbs is then not written at exit.
  bool ErrorFlag = false;
  bool GoodbyeAfterTransfer = false;
  bool AutoMode = false;
  bool QuitFlag = false;
  // Put the help file into the next packet as bulletin 42.
  bool SendHelpFile = false;

  PerArea<bool> AreaAvailable;
  PerArea<bool> AreaSelected;
  PerArea<bool> AreaWritable;
  // Pointers as read from LastRead.Bbs; the export compares against these.
  PerArea<uint16_t> LastReadBase;
  // Working copy advanced by the export; what LastRead.Bbs receives at exit.
  PerArea<uint16_t> LastReadNext;

  // Left by the export for the download flow: the count shown and logged, the messages per
  // area, and the header records of the caller's personal mail that a good send flags as
  // received (at most 200).
  uint16_t ExportedCount = 0;
  PerArea<uint16_t> AreaExportCount;
  std::vector<uint32_t> FlagList;
  // The export's and the new-files list's progress display, carried on from packet to packet.
  ProgressSpinner Spinner;
};

}  // namespace jolto
