// Progress onto the caller's I/O, with the spinner the run carries from packet to packet.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/io/caller_io.h"
#include "door/io/progress.h"
#include "door/io/spinner.h"

namespace jolto {

class CallerProgress : public Progress {
 public:
  CallerProgress(CallerIo& io, ProgressSpinner& spinner) : io_(io), spinner_(spinner) {}

  void Line(std::string_view text) override { io_.SendLine(text); }
  void Colours(int foreground, int background) override { io_.SetColors(foreground, background); }
  void ClearScreen() override { io_.ClearScreen(); }
  void Spin() override;
  void Count(uint16_t count) override;
  void Pause(uint32_t ms) override { io_.PauseMs(ms); }
  bool Online() const override { return io_.State().OnlineFlag; }
  bool CheckOnline() override { return io_.CheckOnline(); }

 private:
  CallerIo& io_;
  ProgressSpinner& spinner_;
};

}  // namespace jolto
