// Everything shown to the caller and every key read from the caller passes through here: the
// caller's line (when the caller is remote) and the local console, with the carrier, time and
// inactivity checks that clear the door's stop signal, and the one wait every loop of the door
// waits in. A caller whose terminal speaks UTF-8 gets the door's code page 437 in UTF-8 and has
// what he types turned back; the local screen and the transfer programs, which move bytes on the
// line themselves, never see a translation.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/host/signals.h"
#include "door/console/local_console.h"
#include "door/io/caller_keys.h"
#include "door/io/io_state.h"
#include "door/io/screen_log.h"
#include "door/line/caller_line.h"

namespace jolto {

// What the caller's BBS user record and the BBS configuration say about the caller's terminal.
struct CallerTerminal {
  bool Ansi = false;             // user attribute bit 3
  bool PauseEachScreen = false;  // user attribute bit 2
  uint16_t ScreenLength = 24;
  // Day of month of the login date; a later day means the call has passed midnight.
  int LoginDay = 0;
  uint16_t InactivitySeconds = 0;
  // A menu answer ends with a short break on the line, which clears some modems' buffers.
  bool ClearWithBreak = false;
};

// The sysop's side of the console, which the caller's I/O hands the sysop's keys to and asks to
// redraw the status line.
class SysopSide {
 public:
  virtual ~SysopSide() = default;
  // An extended key (character 0) from the local keyboard.
  virtual void SysopKey(uint8_t scan) = 0;
  virtual void DrawStatusLine() = 0;
};

// Something else the door's one wait serves beside the line and the console (the console's
// watchers): brought up to date before the wait, its descriptors in it, and what came taken in
// after it.
class WaitPartner {
 public:
  virtual ~WaitPartner() = default;
  virtual void BeforeWait() = 0;
  virtual void AddPollItems(std::vector<PollItem>* items) = 0;
  virtual void AfterWait() = 0;
};

// ESC [ ... m for a PC text attribute's foreground and background (0..15 each); a bright
// foreground is bold, a bright background blinks.
std::string AnsiColorString(int foreground, int background);

class CallerIo {
 public:
  // The longest single wait: time and inactivity are checked at least this often.
  static constexpr int kMaxWaitMs = 1000;
  // Once the call has ended, what is still queued for a caller whose line is up gets this long
  // to go out before the line is let go.
  static constexpr uint64_t kLastWordsMs = 5000;

  CallerIo(Env& env, DoorIoState& state, LocalConsole& console)
      : env_(env), state_(state), console_(console) {}

  void SetTerminal(const CallerTerminal& terminal) { terminal_ = terminal; }
  const CallerTerminal& Terminal() const { return terminal_; }
  bool UsesAnsi() const { return terminal_.Ansi; }
  // The lines of the caller's screen for this call: his window's rows as his terminal reports
  // them (a telnet client's window size, following every change), else the BBS user record's
  // screen length. No file is given the reported rows.
  uint16_t ScreenLength();
  // The rows his terminal reported; 0 while it has not.
  uint16_t WindowRows();

  // The caller's line speaks UTF-8 from now on, both ways.
  void SetUtf8(bool on);
  bool Utf8() const { return utf8_; }
  const DoorIoState& State() const { return state_; }
  DoorIoState& MutableState() { return state_; }
  Env& env() { return env_; }
  LocalConsole& console() { return console_; }

  // The caller's line; none for a caller at the local console. The serial operations below do
  // nothing without one, and nothing while RemotePort is 0.
  void SetLine(CallerLine* line) { line_ = line; }
  // Asked by CheckOnline; none by default.
  void SetStopSource(StopSource* stop) {
    stop_ = stop;
    stop_seen_ = false;
  }
  // The host's signals: a stop request as above, the wait woken by any signal, and the sysop's
  // screen-dump request carried out in the wait.
  void SetSignalWatch(SignalWatch* watch);
  void SetSysopSide(SysopSide* sysop) { sysop_ = sysop; }
  // None by default.
  void SetWaitPartner(WaitPartner* partner) { partner_ = partner; }

  // Start of run: online, no warnings given, line count 0, no chat, the line not hung up.
  void ResetDoorIo();

  // Seconds since the midnight that began the login day (above 86400 after midnight).
  int32_t SecondsNow();
  // In 64 bits, so that a drop file's huge limit (or the sysop's keys on top of it) cannot wrap
  // round into a limit already passed. A running chat does not count against the caller.
  int64_t TimeLeftSecs();
  // True while time remains; gives the two warnings and "Time Limit Exceeded" once each.
  bool CheckTime();
  // Time check, carrier (remote callers) and a stop asked from outside; clears OnlineFlag on
  // failure. Returns the carrier when remote, else the time result.
  bool CheckOnline();
  void ResetInactivity();
  // Warns 30 seconds before the deadline and clears OnlineFlag at it.
  void CheckInactivity();

  // While a child program runs, the child runner waits instead of the door. Before each of its
  // waits: the console brought up to date, and the descriptors of the door's own wait added
  // (the local console, the signals, the wait partner; the caller's line too, serviced first,
  // when with_line says the line is still the door's, as it is while an archiver runs).
  void AddChildPollItems(std::vector<PollItem>* items, bool with_line);
  // After such a wait: what came taken in (the sysop's status pages, minutes and hang-up act;
  // his chat and shell, which would take the line and the screen from the child, are dropped;
  // characters typed at the local keyboard wait for GetKey, as type-ahead does), then the
  // answer CheckOnline would give, without a word to the line, which a protocol may own: the
  // time warnings and "Time Limit Exceeded" come with the first CheckOnline after the child. A
  // time limit run out leaves OnlineFlag to that CheckOnline too.
  bool CheckOnlineQuietly();

  // The sysop's chat: the caller's time stands still while it runs.
  void StartChat();
  // The chat's length in seconds, which the caller's limit has been given back.
  int64_t EndChat();
  bool ChatActive() const { return chat_active_; }

  void SendChar(uint8_t c);
  // Stops as soon as OnlineFlag is cleared; the rest is not shown locally either.
  void SendStr(std::string_view s);
  // Bytes of a screen file: each to the line as SendChar does, all to the local screen.
  void SendBlock(std::string_view bytes);
  // Bytes for the caller's terminal alone, as they are: a question to the terminal itself,
  // which is neither translated, nor shown on the local screen, nor part of what the screen
  // shows.
  void SendToTerminal(std::string_view bytes);
  // CR LF and the screenful count; returns CheckTime.
  bool SendNewLine();
  void SendLine(std::string_view s);
  void SetColor(uint8_t attribute);
  void SetColors(int foreground, int background);
  void ClearScreen();
  void ClearToEol();

  // One key from the local keyboard (first) or the line, without waiting. A local extended key
  // goes to the sysop's side and counts as no key. The caller's cursor keys come as such; his
  // DEL is Backspace (8), and an Esc he sends is his only when no sequence follows it in time.
  bool GetCallerKey(CallerKey* key);
  // The same without the cursor keys, which are no keys where a byte is asked for.
  bool GetKey(uint8_t* key);
  // A key from the caller's line alone (the chat reads the sysop's keyboard itself).
  bool GetLineKey(CallerKey* key);
  // Waits for a key while online: GetCallerKey or GetKey, and between polls CheckOnline and
  // (when asked) CheckInactivity. False when the caller went off line first.
  bool WaitCallerKey(CallerKey* key, bool check_inactivity);
  bool WaitKey(uint8_t* key, bool check_inactivity);
  // Edits one line of input with echo; what was typed when the caller went off line is kept.
  std::string InputLine(const std::string& initial, size_t max_length);

  // DTR low for 500 ms, then high again (remote only).
  void HangUp();
  // Until the line's output has drained or the caller is gone (remote only).
  void WaitOutputEmpty();
  // The call is over, but a caller whose line is still up is owed its last words: for the next
  // kLastWordsMs, what is sent goes to him (and to the local screen) while his line is up,
  // whether or not he is on line, and nothing is sent after that, so a caller who reads nothing
  // holds the end no longer. A caller whose carrier was lost gets nothing, nor one whose call a
  // stop signal ended, nor one the door has hung up on (DTR dropped) where the host cannot drop
  // the line.
  void AllowLastWords();
  // What is queued for the line goes out while the caller's line is up and no stop signal came:
  // once the call has ended, until the last words' time is up (nothing when none are owed);
  // before, for kLastWordsMs at most. While a child program runs, the line is its own and
  // nothing is waited for.
  void DrainOutput();
  // A pause that keeps the line and the console going and watches the carrier; it ends early
  // when the caller goes off line.
  void PauseMs(uint32_t ms);
  // A pause of the whole time whatever happens, for the line's own timing (DTR, break).
  void HoldMs(uint32_t ms);
  // Drops the caller's input until none has come for quiet_ms, or for at most longest_ms, or
  // until the caller goes: what a transfer program's far end sends after the door's program has
  // ended (a Zmodem sender's "OO", a header repeated) is no key for the menu.
  void DropInputUntilQuiet(uint32_t quiet_ms, uint32_t longest_ms);

  // The one wait of the door: the line, the local console, the host's signals, the wait partner
  // and the extra descriptors a caller adds (a child program's), for at most timeout_ms (never
  // more than kMaxWaitMs). The console and the partner are brought up to date before; the line,
  // the console and the partner take in what came after. The extra items' results are set.
  void Wait(int timeout_ms, std::vector<PollItem>* extra = nullptr);

  // The serial operations of the caller's line, as the door's flows use them. The caller's
  // input is read by the keys above; a purge drops what they hold too.
  bool Carrier();
  void PurgeInput();
  void PurgeOutput();
  void Break(bool on);
  void SetDtr(bool on);
  // The line of a remote caller, or null.
  CallerLine* Line() { return state_.RemotePort != 0 ? line_ : nullptr; }

  // Redraws the status line on the sysop's side (before a text file, after the shell).
  void DrawStatusLine();

  // What draws the caller's screen again once it has been cleared: what was sent since it was
  // last erased (for a caller without ANSI, the last screenful of lines).
  std::string ShownScreen();
  // Sends it again on the screen the door has just cleared.
  void Redraw(std::string_view shown);

  uint16_t LineCount() const { return line_count_; }
  void SetLineCount(uint16_t n) { line_count_ = n; }

 private:
  void CountLine();
  // Puts one byte on the line (its UTF-8 form for a caller who takes it), waiting while the
  // line is full and the caller is there.
  void PutOnLine(uint8_t c);
  void PutByte(CallerLine& line, uint8_t c);
  void PutBlock(CallerLine& line, std::string_view bytes);
  // Moves what the line has received into the keys, as soon as it is there, so an Esc is timed
  // from when it came.
  void TakeLineInput();
  // Output still goes: the caller is on line, or, once the call has ended, owed his last words
  // and their time is not up.
  bool Sending();
  // While the line takes no more of what is being sent.
  void WaitToSend();
  bool StopRequested();

  Env& env_;
  DoorIoState& state_;
  LocalConsole& console_;
  CallerLine* line_ = nullptr;
  StopSource* stop_ = nullptr;
  SignalWatch* signals_ = nullptr;
  SysopSide* sysop_ = nullptr;
  WaitPartner* partner_ = nullptr;
  bool stop_seen_ = false;
  CallerTerminal terminal_;
  uint16_t line_count_ = 0;
  bool warned_2min_ = false;
  bool warned_1min_ = false;
  bool time_up_shown_ = false;
  int64_t inactivity_deadline_ = 0;
  bool inactivity_warned_ = false;
  // Local keys typed while a child ran, for GetKey before any other.
  std::deque<uint8_t> typed_ahead_;
  bool chat_active_ = false;
  int64_t chat_start_secs_ = 0;
  CallerKeys keys_;
  // Bytes the keys have taken from the line, in all.
  uint64_t line_bytes_in_ = 0;
  bool utf8_ = false;
  // A block in UTF-8, kept between blocks so that its storage is made once.
  std::string utf8_block_;
  ScreenLog screen_;
  bool last_words_ = false;
  // AllowLastWords was called: from then on only the last words' time counts.
  bool call_ended_ = false;
  // On the host's monotonic clock: the last words and the drain after them end here.
  uint64_t last_words_end_ = 0;
  bool dtr_dropped_ = false;
  // While CheckOnlineQuietly serves the sysop's keys, a child program has the line.
  bool child_has_line_ = false;
};

}  // namespace jolto
