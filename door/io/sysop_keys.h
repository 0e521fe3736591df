// The sysop's side of the local console: the status line's five pages, the extended keys that
// switch them, give or take the caller's minutes, cut the caller off, open a chat with the
// caller or a shell on the sysop's terminal.
#pragma once

#include <cstdint>

#include "common/bbs_user.h"
#include "door/console/status_line.h"
#include "door/io/caller_io.h"

namespace jolto {

class SysopKeys : public SysopSide {
 public:
  // exit_info holds the caller's BBS record and the time limit the BBS gets back; both must
  // outlive this.
  SysopKeys(CallerIo& io, RaExitInfo& exit_info) : io_(io), exit_info_(exit_info) {}

  void SysopKey(uint8_t scan) override;
  // The current page, with the minutes left as they are now.
  void DrawStatusLine() override;

  int StatusPage() const { return page_; }
  // What the pages show, from the caller's record and the time left.
  StatusInfo Info();

 private:
  void ShowPage(int page);
  void AdjustTime(int minutes);
  void ChatOrRefuse();

  CallerIo& io_;
  RaExitInfo& exit_info_;
  int page_ = 1;
};

}  // namespace jolto
