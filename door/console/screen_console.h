// The whole local console of a caller's session: the screen in memory with the ANSI interpreter
// and the status line, drawn on the door's own terminal when it has one, the sysop's keys from
// that terminal, and the screen written to a file for the sysop and for tests.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/host/notice.h"
#include "door/console/ansi_interpreter.h"
#include "door/console/local_console.h"
#include "door/console/local_key.h"
#include "door/console/status_line.h"
#include "door/console/terminal_view.h"
#include "door/console/virtual_screen.h"

namespace jolto {

struct ScreenConsoleOptions {
  // Notices written straight into the bottom row (DirectScreenWrites), else as console lines.
  bool direct_notices = true;
  // Where DumpScreen writes the screen (JOLTO_SCREEN); empty: nowhere.
  std::string dump_path;
  // AttachTerminal may take the door's own terminal (the door's session); off, the screen stays
  // in memory whatever terminal the process has (a test inside another program).
  bool use_terminal = false;
};

class ScreenConsole : public LocalConsole {
 public:
  // The screen starts blank with the output window at rows 1 to 23, in memory only.
  ScreenConsole(Env& env, ScreenConsoleOptions options);
  // Writes the screen dump a last time and gives the terminal back.
  ~ScreenConsole() override;
  ScreenConsole(const ScreenConsole&) = delete;
  ScreenConsole& operator=(const ScreenConsole&) = delete;

  // Draws on the door's own terminal from now on, unless it has none or it is the terminal of
  // one of the caller's line descriptors. A failure, with the reason in its message, when it
  // stays in memory; everything works the same then, unseen.
  Status OpenTerminal(const std::vector<int>& caller_fds);
  // OpenTerminal when the options allow it.
  void AttachTerminal(const std::vector<int>& caller_fds) override;
  bool HasTerminal() const override { return view_ != nullptr; }
  int TerminalFd() const override;
  void TerminalGone() override { view_.reset(); }

  VirtualScreen& screen() { return screen_; }
  AnsiInterpreter& ansi() { return ansi_; }

  // What the caller is sent, through the ANSI interpreter.
  void Show(std::string_view bytes) override { ansi_.AnsiWrite(bytes); }
  // Brings the terminal up to date, before a child draws beside the screen.
  void Flush() override { Present(); }
  // In the form the options chose.
  void LocalNotice(const std::string& text) override;
  void UseDirectWrites(bool direct) override { options_.direct_notices = direct; }
  // A child program's output in the child window, light cyan.
  void ShowChildOutput(std::string_view bytes) override;
  void DrawStatusLine(int page, const StatusInfo& info) override;
  void ClearOutputWindow() override;
  ScreenSnapshot SaveScreen() const override { return screen_.SaveScreen(); }
  void RestoreScreen(const ScreenSnapshot& snapshot) override { screen_.RestoreScreen(snapshot); }

  // The local keyboard. KeyWaiting looks at the terminal when nothing is queued yet.
  bool KeyWaiting() override;
  std::optional<LocalKey> ReadKey() override;
  // A key as though typed at the local keyboard, for a console without a terminal.
  void PushKey(LocalKey key) { keys_.push_back(key); }
  // Keys waiting to be read.
  size_t QueuedKeys() const { return keys_.size(); }

  // The terminal's descriptor for the door's single wait (nothing while suspended: the shell
  // reads it then); after every wait, Service takes in what it has.
  void AddPollItems(std::vector<PollItem>* items) override;
  void Service() override;
  // Brings the terminal up to date; the door calls it before it waits.
  void Present() override;

  // Hands the terminal to a shell and takes it back, drawing the screen anew.
  void SuspendTerminal() override;
  void ResumeTerminal() override;

  // Writes the 25 rows to the dump file, if one was given: code page 437 bytes, each row ended
  // by "\n" with its trailing blanks removed. The file is replaced whole, so a reader never
  // sees half a screen.
  Status DumpScreen() override;
  ScreenConsole* Screen() override { return this; }

 private:
  Env& env_;
  ScreenConsoleOptions options_;
  VirtualScreen screen_;
  AnsiInterpreter ansi_;
  std::unique_ptr<TerminalView> view_;
  std::deque<LocalKey> keys_;
};

// The screen as the dump file holds it.
std::string ScreenDumpText(const VirtualScreen& screen);

}  // namespace jolto
