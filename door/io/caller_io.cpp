// The caller output and input operations, the time and inactivity checks, and the door's wait.
#include "door/io/caller_io.h"

#include <algorithm>

#include "common/cp437.h"
#include "door/console/local_key.h"

namespace jolto {

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int64_t kInactivityWarningSecs = 30;
constexpr uint32_t kHangUpMs = 500;
// While the kernel still holds output that no descriptor event will announce, the drain looks
// again this often.
constexpr int kDrainPollMs = 20;
// Keys read ahead of the door at most; more stay on the line.
constexpr size_t kKeysAhead = 256;
constexpr uint8_t kBackspace = 8;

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
  s += static_cast<char>('0' + AnsiColour(f));
  s += ";4";
  s += static_cast<char>('0' + AnsiColour(b));
  s += 'm';
  return s;
}

// One watch serves two ends: as the stop source it is asked by StopRequested, and as signals_ it
// gives the waits a descriptor and the dump request. SetStopSource also forgets a stop seen from
// an earlier source.
void CallerIo::SetSignalWatch(SignalWatch* watch) {
  SetStopSource(watch);
  signals_ = watch;
}

void CallerIo::ResetDoorIo() {
  state_.OnlineFlag = true;
  line_count_ = 0;
  warned_2min_ = false;
  warned_1min_ = false;
  time_up_shown_ = false;
  chat_active_ = false;
  last_words_ = false;
  call_ended_ = false;
  dtr_dropped_ = false;
}

int32_t CallerIo::SecondsNow() {
  // One reading gives date and time together, so midnight cannot fall between them.
  LocalTime now = env_.Now();
  int32_t seconds = now.hour * 3600 + now.minute * 60 + now.second;
  // With a login on the day before, 00:10 reads as 600 + 86400 = 87000, so the count keeps rising
  // over midnight and limits and deadlines set before it still compare correctly. Just one day is
  // added, however many have passed.
  if (now.day != terminal_.LoginDay) seconds += kSecondsPerDay;
  return seconds;
}

int64_t CallerIo::TimeLeftSecs() {
  const int64_t now = SecondsNow();
  int64_t left = state_.TimeLimitSecs + state_.LimitStartSecs - now;
  // Adding the chat's length so far cancels the clock. With a limit of 3600 from 36000 and a chat
  // begun at 37000, the result at 38000 is 1600 + 1000 = 2600, the same as when the chat began.
  if (chat_active_) left += now - chat_start_secs_;
  return left;
}

bool CallerIo::CheckTime() {
  int64_t left = TimeLeftSecs();
  if (left > 0) {
    if (left < 60) {
      if (!warned_1min_) {
        // The flag must be set before the line is sent: SendLine ends in SendNewLine, which calls
        // CheckTime again, and with the flag still clear that would recurse without end. The two
        // other messages here follow the same order.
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

bool CallerIo::StopRequested() {
  // A stop is remembered once seen, so the source is not asked again and the answer stays true
  // until SetStopSource is called.
  if (!stop_seen_ && stop_ != nullptr) stop_seen_ = stop_->StopRequested();
  return stop_seen_;
}

bool CallerIo::CheckOnline() {
  const bool in_time = CheckTime();
  if (!in_time) state_.OnlineFlag = false;
  // A hang-up or stop signal is a caller gone: the run ends through its normal shutdown.
  const bool stopped = StopRequested();
  if (stopped) state_.OnlineFlag = false;
  // For a remote caller the time result shows only in OnlineFlag: with the time up but the carrier
  // there, the return value is still true. Loops therefore test the flag and not this result.
  if (state_.RemotePort == 0) return in_time && !stopped;
  const bool carrier = Carrier() && !stopped;
  if (!carrier) state_.OnlineFlag = false;
  return carrier;
}

void CallerIo::ResetInactivity() {
  inactivity_warned_ = false;
  // The deadline is on the SecondsNow scale, so it holds across midnight. Any later call moves it
  // on and allows a new warning.
  inactivity_deadline_ = int64_t{SecondsNow()} + terminal_.InactivitySeconds;
}

void CallerIo::CheckInactivity() {
  if (terminal_.InactivitySeconds == 0) return;
  // With 300 seconds allowed from 1000, the deadline is 1300 and the warning comes at the first
  // check from 1271 on, where 29 are left. An allowance below 30 warns at the first check.
  if (!inactivity_warned_ && inactivity_deadline_ - SecondsNow() < kInactivityWarningSecs) {
    inactivity_warned_ = true;
    SetColor(15);
    SendNewLine();
    SendLine("You are about to be logged off for inactivity!");
    SendNewLine();
  }
  if (SecondsNow() >= inactivity_deadline_) state_.OnlineFlag = false;
}

void CallerIo::AddChildPollItems(std::vector<PollItem>* items, bool with_line) {
  console_.Present();
  if (partner_ != nullptr) partner_->BeforeWait();
  if (CallerLine* line = Line(); line != nullptr && with_line) {
    // Written and read here, so the line wants waiting on only while its kernel buffers do.
    line->Service();
    line->AddPollItems(items);
  }
  console_.AddPollItems(items);
  if (signals_ != nullptr) {
    PollItem signal;
    signal.fd = signals_->Fd();
    signal.want_read = true;
    items->push_back(signal);
  }
  if (partner_ != nullptr) partner_->AddPollItems(items);
}

bool CallerIo::CheckOnlineQuietly() {
  console_.Service();
  if (partner_ != nullptr) partner_->AfterWait();
  if (signals_ != nullptr && signals_->TakeDumpRequest()) {
    IgnoreStatus(console_.DumpScreen(), "a screen dump the sysop asked for is only a look");
  }
  child_has_line_ = true;
  while (console_.KeyWaiting()) {
    std::optional<LocalKey> key = console_.ReadKey();
    if (!key.has_value()) break;
    if (key->ch != 0) {
      typed_ahead_.push_back(key->ch);
    } else if (key->scan != kScanAltC && key->scan != kScanAltJ && sysop_ != nullptr) {
      sysop_->SysopKey(key->scan);
    }
  }
  child_has_line_ = false;
  if (StopRequested()) state_.OnlineFlag = false;
  if (state_.RemotePort != 0 && !Carrier()) state_.OnlineFlag = false;
  return state_.OnlineFlag && TimeLeftSecs() > 0;
}

void CallerIo::StartChat() {
  chat_active_ = true;
  chat_start_secs_ = SecondsNow();
}

int64_t CallerIo::EndChat() {
  if (!chat_active_) return 0;
  const int64_t length = SecondsNow() - chat_start_secs_;
  // The limit grows by the chat's length just as chat_active_ stops adding it in TimeLeftSecs, so
  // the time left does not jump when the chat ends. A second call finds no chat and returns 0
  // without changing the limit.
  state_.TimeLimitSecs += length;
  chat_active_ = false;
  return length;
}

uint16_t CallerIo::WindowRows() {
  CallerLine* line = Line();
  return line != nullptr ? line->WindowRows() : uint16_t{0};
}

uint16_t CallerIo::ScreenLength() {
  const uint16_t rows = WindowRows();
  return rows != 0 ? rows : terminal_.ScreenLength;
}

void CallerIo::SetUtf8(bool on) {
  utf8_ = on;
  keys_.SetUtf8(on);
}

bool CallerIo::Sending() {
  if (!call_ended_) return state_.OnlineFlag;
  return last_words_ && env_.MonotonicMs() < last_words_end_;
}

void CallerIo::WaitToSend() {
  // The line wants writing: the wait ends as soon as the descriptor takes more.
  if (!call_ended_) {
    Wait(kMaxWaitMs);
    CheckOnline();
    return;
  }
  // Last words are never waited for past their time, nor once his line is gone.
  const uint64_t now = env_.MonotonicMs();
  Wait(static_cast<int>(
      std::min<uint64_t>(last_words_end_ > now ? last_words_end_ - now : 0, kMaxWaitMs)));
  if (StopRequested() || !Carrier()) last_words_ = false;
}

void CallerIo::PutByte(CallerLine& line, uint8_t c) {
  while (!line.ComPutNoWait(c)) {
    if (!Sending()) return;
    WaitToSend();
  }
}

void CallerIo::PutOnLine(uint8_t c) {
  CallerLine* line = Line();
  if (line == nullptr) return;
  if (!utf8_) {
    PutByte(*line, c);
    return;
  }
  for (const char b : Cp437AsUtf8(c)) PutByte(*line, static_cast<uint8_t>(b));
}

void CallerIo::PutBlock(CallerLine& line, std::string_view bytes) {
  auto p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    const size_t took = line.ComPutBlock(p, left);
    p += took;
    left -= took;
    if (left == 0 || !Sending()) break;
    WaitToSend();
  }
}

void CallerIo::SendChar(uint8_t c) {
  PutOnLine(c);
  char ch = static_cast<char>(c);
  console_.Show(std::string_view(&ch, 1));
  screen_.Add(std::string_view(&ch, 1));
}

void CallerIo::SendStr(std::string_view s) {
  size_t sent = 0;
  while (sent < s.size() && Sending()) {
    PutOnLine(static_cast<uint8_t>(s[sent]));
    ++sent;
  }
  // The local screen gets the same bytes in one piece.
  console_.Show(s.substr(0, sent));
  screen_.Add(s.substr(0, sent));
}

void CallerIo::SendBlock(std::string_view bytes) {
  // The same bytes in the same order as one SendChar each, handed over as many at a time as the
  // line takes.
  if (CallerLine* line = Line()) {
    if (utf8_) {
      utf8_block_.clear();
      AppendCp437AsUtf8(bytes, &utf8_block_);
      PutBlock(*line, utf8_block_);
    } else {
      PutBlock(*line, bytes);
    }
  }
  console_.Show(bytes);
  screen_.Add(bytes);
}

void CallerIo::SendToTerminal(std::string_view bytes) {
  CallerLine* line = Line();
  if (line == nullptr) return;
  PutBlock(*line, bytes);
  // A question for the terminal goes at once: its answer is waited for.
  line->Service();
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
  if (line_count_ < ScreenLength()) return;
  CheckTime();
  if (terminal_.PauseEachScreen && !state_.CommandLineMode) {
    // No prompt between screenfuls: the boundary only lets the line's output drain.
    WaitOutputEmpty();
    line_count_ = 1;
  }
}

void CallerIo::SetColor(uint8_t attribute) {
  // The low four bits are the foreground and the high four the background: 0x1E is 30, giving 30 %
  // 16 = 14 and 30 / 16 = 1.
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

void CallerIo::ClearToEol() {
  SendStr("\x1b[K");
}

bool CallerIo::GetCallerKey(CallerKey* key) {
  if (!typed_ahead_.empty()) {
    *key = CallerKey{typed_ahead_.front()};
    typed_ahead_.pop_front();
    return true;
  }
  if (console_.KeyWaiting()) {
    std::optional<LocalKey> local = console_.ReadKey();
    if (local.has_value()) {
      if (local->ch != 0) {
        *key = CallerKey{local->ch};
        return true;
      }
      if (sysop_ != nullptr) sysop_->SysopKey(local->scan);
      return false;
    }
  }
  return GetLineKey(key);
}

bool CallerIo::GetKey(uint8_t* key) {
  CallerKey k;
  while (GetCallerKey(&k)) {
    if (k.cursor == CursorKey::kNone) {
      *key = k.ch;
      return true;
    }
  }
  return false;
}

void CallerIo::TakeLineInput() {
  CallerLine* line = Line();
  if (line == nullptr) return;
  const uint64_t now = env_.MonotonicMs();
  while (keys_.Waiting() < kKeysAhead && !line->ComInputEmpty()) {
    keys_.Received(line->ComGetChar(), now);
    ++line_bytes_in_;
  }
}

bool CallerIo::GetLineKey(CallerKey* key) {
  if (Line() == nullptr) return false;
  // Everything the line holds is taken before a key is, so a sequence that came whole is read
  // whole.
  TakeLineInput();
  std::optional<CallerKey> next = keys_.Next(env_.MonotonicMs());
  if (!next) return false;
  *key = *next;
  return true;
}

bool CallerIo::WaitCallerKey(CallerKey* key, bool check_inactivity) {
  while (state_.OnlineFlag) {
    if (GetCallerKey(key)) return true;
    CheckOnline();
    if (check_inactivity) CheckInactivity();
    if (!state_.OnlineFlag) break;
    Wait(kMaxWaitMs);
  }
  return false;
}

bool CallerIo::WaitKey(uint8_t* key, bool check_inactivity) {
  CallerKey k;
  while (WaitCallerKey(&k, check_inactivity)) {
    if (k.cursor == CursorKey::kNone) {
      *key = k.ch;
      return true;
    }
  }
  return false;
}

std::string CallerIo::InputLine(const std::string& initial, size_t max_length) {
  std::string buffer = initial;
  ResetInactivity();
  uint8_t key = 0;
  while (WaitKey(&key, true)) {
    ResetInactivity();
    if (key == 7) continue;
    if (key == kBackspace) {
      if (!buffer.empty()) {
        buffer.pop_back();
        SendStr("\b \b");
      }
      continue;
    }
    if (key == 13) break;
    if (buffer.size() < max_length) {
      buffer += static_cast<char>(key);
      SendChar(key);
    }
  }
  SendNewLine();
  line_count_ = 1;
  return buffer;
}

void CallerIo::HangUp() {
  if (Line() == nullptr) return;
  SetDtr(false);
  // HoldMs is used because PauseMs stops when OnlineFlag is cleared, which would raise DTR again
  // before the full 500 ms had passed.
  HoldMs(kHangUpMs);
  SetDtr(true);
}

void CallerIo::WaitOutputEmpty() {
  CallerLine* line = Line();
  if (line == nullptr) return;
  while (state_.OnlineFlag && !line->ComOutputEmpty()) {
    Wait(kDrainPollMs);
    CheckOnline();
  }
}

void CallerIo::AllowLastWords() {
  // A stop signal is the caller's line lost, as a dropped carrier is.
  last_words_ = !StopRequested() && (state_.OnlineFlag || (!dtr_dropped_ && Carrier()));
  call_ended_ = true;
  last_words_end_ = env_.MonotonicMs() + kLastWordsMs;
}

void CallerIo::DrainOutput() {
  CallerLine* line = Line();
  if (line == nullptr || child_has_line_) return;
  if (call_ended_ && !last_words_) return;
  // Last words and their drain share one time; a drain of its own (the sysop's hang-up) has
  // the whole of it.
  const uint64_t end = call_ended_ ? last_words_end_ : env_.MonotonicMs() + kLastWordsMs;
  while (!line->ComOutputEmpty() && line->ComCarrier() && !StopRequested()) {
    const uint64_t now = env_.MonotonicMs();
    if (now >= end) return;
    Wait(static_cast<int>(std::min<uint64_t>(end - now, kDrainPollMs)));
  }
}

void CallerIo::PauseMs(uint32_t ms) {
  const uint64_t end = env_.MonotonicMs() + ms;
  while (state_.OnlineFlag) {
    const uint64_t now = env_.MonotonicMs();
    if (now >= end) return;
    // The wait can end early on any event, so the time left is worked out anew each round. A quiet
    // pause of 2500 ms is made of waits of 1000, 1000 and 500.
    Wait(static_cast<int>(std::min<uint64_t>(end - now, kMaxWaitMs)));
    CheckOnline();
  }
}

void CallerIo::HoldMs(uint32_t ms) {
  const uint64_t end = env_.MonotonicMs() + ms;
  for (uint64_t now = env_.MonotonicMs(); now < end; now = env_.MonotonicMs()) {
    Wait(static_cast<int>(std::min<uint64_t>(end - now, kMaxWaitMs)));
  }
}

void CallerIo::DropInputUntilQuiet(uint32_t quiet_ms, uint32_t longest_ms) {
  const uint64_t start = env_.MonotonicMs();
  uint64_t quiet_since = start;
  PurgeInput();
  while (state_.OnlineFlag) {
    const uint64_t now = env_.MonotonicMs();
    const uint64_t quiet_end = quiet_since + quiet_ms;
    const uint64_t end = std::min(quiet_end, start + longest_ms);
    if (now >= end) break;
    const uint64_t came = line_bytes_in_;
    Wait(static_cast<int>(std::min<uint64_t>(end - now, kMaxWaitMs)));
    TakeLineInput();
    if (line_bytes_in_ != came) {
      PurgeInput();
      quiet_since = env_.MonotonicMs();
    }
    CheckOnline();
  }
  PurgeInput();
}

void CallerIo::Wait(int timeout_ms, std::vector<PollItem>* extra) {
  console_.Present();
  if (partner_ != nullptr) partner_->BeforeWait();
  std::vector<PollItem> items;
  CallerLine* line = Line();
  if (line != nullptr) line->AddPollItems(&items);
  const size_t console_first = items.size();
  console_.AddPollItems(&items);
  const size_t console_end = items.size();
  if (signals_ != nullptr) {
    PollItem signal;
    signal.fd = signals_->Fd();
    signal.want_read = true;
    items.push_back(signal);
  }
  if (partner_ != nullptr) partner_->AddPollItems(&items);
  const size_t extra_first = items.size();
  if (extra != nullptr) items.insert(items.end(), extra->begin(), extra->end());

  int timeout = std::clamp(timeout_ms, 0, kMaxWaitMs);
  // An Esc from the caller is decided when its moment is over, not a whole wait later.
  // One whose moment is already over (the door was busy meanwhile) is decided without a wait.
  if (const std::optional<uint64_t> decided = keys_.Deadline()) {
    const uint64_t now = env_.MonotonicMs();
    timeout =
        *decided > now
            ? static_cast<int>(std::min<uint64_t>(*decided - now, static_cast<uint64_t>(timeout)))
            : 0;
  }
  if (!env_.Poll(&items, timeout).ok()) {
    // Poll itself refused (no memory for it): the wait still takes its time, so no loop spins.
    env_.SleepMs(static_cast<uint32_t>(timeout));
  }
  if (extra != nullptr) {
    std::copy(items.begin() + static_cast<std::ptrdiff_t>(extra_first), items.end(),
              extra->begin());
  }
  for (size_t i = console_first; i < console_end; ++i) {
    if (items[i].hangup) console_.TerminalGone();
  }
  if (line != nullptr) {
    line->Service();
    TakeLineInput();
    // Decided here too, so a loop of waits that takes no keys (a pause, output the line will
    // not take) does not find the moment over at each wait and never sleep.
    keys_.Settle(env_.MonotonicMs());
  }
  console_.Service();
  if (partner_ != nullptr) partner_->AfterWait();
  if (signals_ != nullptr) {
    // Asked here, so a signal's wake-up is taken in and never wakes the next wait again.
    StopRequested();
    if (signals_->TakeDumpRequest()) {
      IgnoreStatus(console_.DumpScreen(), "a screen dump the sysop asked for is only a look");
    }
  }
}

bool CallerIo::Carrier() {
  CallerLine* line = Line();
  // A remote caller with no line set counts as having no carrier, so CheckOnline marks that caller
  // off line.
  return line != nullptr && line->ComCarrier();
}

void CallerIo::PurgeInput() {
  keys_.Clear();
  if (CallerLine* line = Line()) line->ComPurgeInput();
}

void CallerIo::PurgeOutput() {
  if (CallerLine* line = Line()) line->ComPurgeOutput();
}

void CallerIo::Break(bool on) {
  if (CallerLine* line = Line()) line->ComBreak(on);
}

void CallerIo::SetDtr(bool on) {
  if (CallerLine* line = Line()) {
    line->ComSetDtr(on);
    if (!on) dtr_dropped_ = true;
  }
}

void CallerIo::DrawStatusLine() {
  if (sysop_ != nullptr) sysop_->DrawStatusLine();
}

std::string CallerIo::ShownScreen() {
  // A teletype's screen scrolls: its last rows, less the one the redraw starts on.
  return screen_.Redraw(terminal_.Ansi, std::max<uint16_t>(ScreenLength(), 2) - 1);
}

void CallerIo::Redraw(std::string_view shown) {
  screen_.Clear();
  SendBlock(shown);
}

}  // namespace jolto
