// The caller output operations and the time checks.
#include "door/io/caller_io.h"

namespace jolto {

namespace {

// PC colour 0..7 to the digit of the ANSI colour with the same look.
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

constexpr int32_t kSecondsPerDay = 86400;

}  // namespace

std::string AnsiColorString(int foreground, int background) {
  std::string s = "\x1b[0;";
  int f = foreground & 15;
  int b = background & 15;
  if (f > 7) {
    s += "1;";
    f -= 8;
  }
  if (b > 7) {
    s += "5;";
    b -= 8;
  }
  s += '3';
  s += kAnsiDigit[f];
  s += ";4";
  s += kAnsiDigit[b];
  s += 'm';
  return s;
}

void CallerIo::ResetDoorIo() {
  state_.OnlineFlag = true;
  line_count_ = 0;
  warned_2min_ = false;
  warned_1min_ = false;
  time_up_shown_ = false;
}

int32_t CallerIo::SecondsNow() {
  // One reading gives date and time together, so midnight cannot fall between them.
  LocalTime now = env_.Now();
  int32_t seconds = now.hour * 3600 + now.minute * 60 + now.second;
  if (now.day != terminal_.LoginDay) seconds += kSecondsPerDay;
  return seconds;
}

int32_t CallerIo::TimeLeftSecs() {
  return state_.TimeLimitSecs + state_.LimitStartSecs - SecondsNow();
}

bool CallerIo::CheckTime() {
  int32_t left = TimeLeftSecs();
  if (left > 0) {
    if (left < 60) {
      if (!warned_1min_) {
        warned_1min_ = true;
        SendLine("Warning less than 1 minute remaining");
      }
    } else if (left < 120) {
      if (!warned_2min_) {
        warned_2min_ = true;
        SendLine("Warning less than 2 minutes remaining");
      }
    }
    return true;
  }
  if (!time_up_shown_) {
    time_up_shown_ = true;
    SendLine("Time Limit Exceeded");
  }
  return false;
}

bool CallerIo::CheckOnline() {
  bool in_time = CheckTime();
  // A hang-up or stop signal is a caller gone: the run ends through its normal shutdown.
  bool stopped = stop_ != nullptr && stop_->StopRequested();
  if (!in_time || stopped) state_.OnlineFlag = false;
  return in_time && !stopped;
}

void CallerIo::SendChar(uint8_t c) {
  char ch = static_cast<char>(c);
  console_.Show(std::string_view(&ch, 1));
}

void CallerIo::SendStr(std::string_view s) {
  for (char c : s) {
    if (!state_.OnlineFlag) break;
    SendChar(static_cast<uint8_t>(c));
  }
}

bool CallerIo::SendNewLine() {
  SendChar('\r');
  SendChar('\n');
  CountLine();
  return CheckTime();
}

void CallerIo::SendLine(std::string_view s) {
  SendStr(s);
  SendNewLine();
}

void CallerIo::CountLine() {
  ++line_count_;
  if (line_count_ < terminal_.ScreenLength) return;
  CheckTime();
  if (terminal_.PauseEachScreen && !state_.CommandLineMode) line_count_ = 1;
}

void CallerIo::SetColor(uint8_t attribute) {
  SetColors(attribute % 16, attribute / 16 % 16);
}

void CallerIo::SetColors(int foreground, int background) {
  if (terminal_.Ansi) SendStr(AnsiColorString(foreground, background));
}

void CallerIo::ClearScreen() {
  if (!terminal_.Ansi) return;
  SendStr("\x1b[40m\x1b[1H\x1b[2J");
  line_count_ = 1;
}

}  // namespace jolto
