// The sysop's keys and the status line's pages.
#include "door/io/sysop_keys.h"

#include <algorithm>
#include <limits>

#include "door/console/local_key.h"
#include "door/io/prompts.h"
#include "door/io/sysop_chat.h"
#include "door/io/sysop_shell.h"

namespace jolto {

namespace {

// How long Alt-H holds DTR low before raising it again.
constexpr uint32_t kHangUpMs = 500;

}  // namespace

// Gathered afresh for each draw, so minutes just added and changes to the caller's record show at
// once.
StatusInfo SysopKeys::Info() {
  const RaUser& user = exit_info_.ExitUser;
  StatusInfo info;
  info.name = user.RaUserName;
  info.location = user.City;
  info.speed = exit_info_.ExitSpeed;
  info.security = user.SecurityLevel;
  info.command_line_mode = io_.State().CommandLineMode;
  // The clamp works on 64 bits before the value is narrowed, so a very large count shows as the
  // largest 32-bit one instead of turning negative.
  info.time_left_secs = static_cast<int32_t>(
      std::clamp<int64_t>(io_.TimeLeftSecs(), std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()));
  info.ansi = io_.UsesAnsi();
  info.voice = user.HomePhone;
  info.data = user.DataPhone;
  info.last_call_time = user.LastTime;
  info.last_call_date = user.LastDate;
  info.times_called = user.TimesCalled;
  info.uploads = user.Uploads;
  info.upload_kb = user.UploadKb;
  info.downloads = user.Downloads;
  info.download_kb = user.DownloadKb;
  info.msgs_posted = user.MsgsPosted;
  info.high_read = user.HighMsgRead;
  info.group = user.Group;
  info.netmail_credit = user.NetmailCredit;
  info.pending = user.NetmailPending;
  return info;
}

void SysopKeys::DrawStatusLine() {
  io_.console().DrawStatusLine(page_, Info());
}

// The page number is not checked here; SysopKey passes only 1, 2, 3, 5 and 9.
void SysopKeys::ShowPage(int page) {
  page_ = page;
  DrawStatusLine();
}

// Moves two limits together: the door's own in seconds and the BBS's in whole minutes. A negative
// count takes time away.
void SysopKeys::AdjustTime(int minutes) {
  io_.MutableState().TimeLimitSecs += int64_t{minutes} * 60;
  // The BBS's own count stays within its word rather than wrapping round to a whole day's worth
  // or to nothing.
  exit_info_.TimeLimitMinutes =
      static_cast<uint16_t>(std::clamp<int>(exit_info_.TimeLimitMinutes + minutes, 0, UINT16_MAX));
  DrawStatusLine();
}

// A remote port of zero means a caller at the local console, with nobody at the other end to talk
// to.
void SysopKeys::ChatOrRefuse() {
  if (io_.State().RemotePort != 0) {
    io_.StartChat();
    SysopChat(io_, *this);
    // The BBS gets back only whole minutes of the chat: after 150 seconds a limit of 60 becomes
    // 62, and the odd 30 seconds are dropped.
    const int64_t seconds = io_.EndChat();
    exit_info_.TimeLimitMinutes = static_cast<uint16_t>(
        std::clamp<int64_t>(exit_info_.TimeLimitMinutes + seconds / 60, 0, UINT16_MAX));
  } else {
    io_.SendNewLine();
    io_.SendNewLine();
    io_.SendLine("Talking to yourself?");
    io_.SendLine("Chat not allowed in local mode!");
    io_.SendNewLine();
    PressEnter(io_);
  }
  // Reached from both branches, so neither a long chat nor the pause after the refusal counts as
  // the caller's inactivity.
  io_.ResetInactivity();
}

// Also called by SysopChat while a chat runs; that holds Alt-C back, so a chat is not opened
// inside another.
void SysopKeys::SysopKey(uint8_t scan) {
  switch (scan) {
    case kScanAltH:
      // The caller is cut off without a word more; what he was sent already reaches him first.
      io_.MutableState().OnlineFlag = false;
      // Output must drain before DTR falls, since a modem commonly hangs up on that and the rest
      // would be lost.
      io_.DrainOutput();
      io_.SetDtr(false);
      io_.HoldMs(kHangUpMs);
      io_.SetDtr(true);
      break;
    case kScanAltJ:
      SysopShell(io_);
      DrawStatusLine();
      io_.ResetInactivity();
      break;
    case kScanAltC:
      ChatOrRefuse();
      break;
    case kScanF1:
      ShowPage(1);
      break;
    case kScanF2:
      ShowPage(2);
      break;
    case kScanF3:
      ShowPage(3);
      break;
    case kScanF5:
      ShowPage(5);
      break;
    case kScanF9:
      ShowPage(9);
      break;
    case kScanUp:
      AdjustTime(1);
      break;
    case kScanDown:
      AdjustTime(-1);
      break;
    default:
      break;
  }
}

}  // namespace jolto
