// The local console as the door sees it: where the caller's output is shown on the BBS machine,
// where local notices go, the sysop's keyboard, the status line and the child programs' window.
// A session with a caller has the whole screen (ScreenConsole); a run from the command line has
// plain lines on a stream and no keyboard (StreamConsole).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/host/notice.h"
#include "door/console/local_key.h"
#include "door/console/status_line.h"
#include "door/console/virtual_screen.h"

namespace jolto {

class ScreenConsole;

class LocalConsole : public NoticeSink {
 public:
  // Shows bytes the caller is sent, unchanged (code page 437, ANSI sequences included).
  virtual void Show(std::string_view bytes) = 0;
  // Puts out everything shown so far, before a child program writes to the same screen.
  virtual void Flush() = 0;

  // Notices written straight onto the screen rather than as console lines.
  virtual void UseDirectWrites(bool) {}

  // The console may draw on the door's own terminal from now on, unless that terminal is the
  // caller's line (one of caller_fds).
  virtual void AttachTerminal(const std::vector<int>& caller_fds) { static_cast<void>(caller_fds); }
  virtual bool HasTerminal() const { return false; }
  // The terminal's descriptor, for a shell run on it; -1 without one.
  virtual int TerminalFd() const { return -1; }
  // The terminal went away (hung up): the screen lives on in memory only.
  virtual void TerminalGone() {}

  // The sysop's keyboard: nothing on a stream.
  virtual bool KeyWaiting() { return false; }
  virtual std::optional<LocalKey> ReadKey() { return std::nullopt; }

  // The door's single wait: descriptors to watch, what to take in after the wait, and what to
  // draw before it.
  virtual void AddPollItems(std::vector<PollItem>* items) { static_cast<void>(items); }
  virtual void Service() {}
  virtual void Present() {}

  virtual void DrawStatusLine(int page, const StatusInfo& info) {
    static_cast<void>(page);
    static_cast<void>(info);
  }
  // A child program's output, kept inside the output window.
  virtual void ShowChildOutput(std::string_view bytes) { Show(bytes); }
  // Blanks the output rows for a child program's own lines; the status line stays.
  virtual void ClearOutputWindow() {}
  // The whole screen, for putting it back after a child program or the shell drew on it.
  virtual ScreenSnapshot SaveScreen() const { return ScreenSnapshot{}; }
  virtual void RestoreScreen(const ScreenSnapshot& snapshot) { static_cast<void>(snapshot); }
  // Hands the terminal to a shell and takes it back, drawing the screen anew.
  virtual void SuspendTerminal() {}
  virtual void ResumeTerminal() {}

  // Writes the screen for the sysop (JOLTO_SCREEN), when the console keeps one.
  virtual Status DumpScreen() { return Status::Ok(); }
  // The whole screen, when this console keeps one (to offer it to watchers); else null.
  virtual ScreenConsole* Screen() { return nullptr; }
};

// The console as a plain text stream (standard output for the door).
class StreamConsole : public LocalConsole {
 public:
  explicit StreamConsole(std::ostream& out) : out_(out) {}
  void Show(std::string_view bytes) override;
  void Flush() override;
  // On a line of its own, so a notice never runs into the caller's text.
  void LocalNotice(const std::string& text) override;

 private:
  std::ostream& out_;
  bool at_line_start_ = true;
};

}  // namespace jolto
