// The local console of a session.
#include "door/console/screen_console.h"

#include "door/console/child_window.h"
#include "door/console/screen_notice.h"

namespace jolto {

// Keeps a session's local screen in memory and mirrors it on a terminal when one could be opened.
// Output methods change only the in-memory screen; Present then carries the changes to the view.
// Keys travel the other way: Service appends what the terminal has to one queue, which ReadKey
// empties from the front. Without a view the terminal steps do nothing, while the screen, the
// queue and the dump work as before.
std::string ScreenDumpText(const VirtualScreen& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = screen.RowText(row);
    for (char& c : line) {
      if (c == '\0') c = ' ';  // a NUL shows as a blank; a text file has none
    }
    // For an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row goes
    // and only its newline remains.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

ScreenConsole::ScreenConsole(Env& env, ScreenConsoleOptions options)
    : env_(env), options_(std::move(options)), ansi_(screen_) {
  screen_.Window(1, 1, kScreenColumns, 23);
  ansi_.AnsiReset();
}

ScreenConsole::~ScreenConsole() {
  // Nothing is left to tell of a dump that cannot be written at the very end.
  static_cast<void>(DumpScreen());
}

Status ScreenConsole::OpenTerminal(const std::vector<int>& caller_fds) {
  // A second call keeps the open view and does not check caller_fds again.
  if (view_ != nullptr) return Status::Ok();
  Status opened = TerminalView::Open(caller_fds, &view_);
  if (!opened.ok()) return opened;
  view_->Present(screen_);
  return Status::Ok();
}

void ScreenConsole::AttachTerminal(const std::vector<int>& caller_fds) {
  if (options_.use_terminal) {
    IgnoreStatus(OpenTerminal(caller_fds), "without a terminal the screen is kept unseen");
  }
}

int ScreenConsole::TerminalFd() const {
  return view_ != nullptr ? view_->fd() : -1;
}

void ScreenConsole::LocalNotice(const std::string& text) {
  if (options_.direct_notices) {
    DirectNotice(screen_, text);
  } else {
    PlainNotice(screen_, text);
  }
}

void ScreenConsole::ShowChildOutput(std::string_view bytes) {
  WriteChildOutput(screen_, bytes);
}

void ScreenConsole::ClearOutputWindow() {
  const ChildWindow child;
  // These bounds stay in force after the call.
  screen_.Window(child.left, child.top, child.right, child.bottom);
  screen_.ClrScr();
}

void ScreenConsole::DrawStatusLine(int page, const StatusInfo& info) {
  // Qualified because the member of the same name hides the free function.
  jolto::DrawStatusLine(screen_, page, info);
}

bool ScreenConsole::KeyWaiting() {
  // Queued keys, pushed ones included, are answered without touching the terminal.
  if (keys_.empty()) Service();
  return !keys_.empty();
}

std::optional<LocalKey> ScreenConsole::ReadKey() {
  if (!KeyWaiting()) return std::nullopt;
  LocalKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScreenConsole::AddPollItems(std::vector<PollItem>* items) {
  if (view_ == nullptr || view_->suspended()) return;
  PollItem item;
  item.fd = view_->fd();
  item.want_read = true;
  items->push_back(item);
}

void ScreenConsole::Service() {
  if (view_ != nullptr) view_->ReadKeys(&keys_);
}

void ScreenConsole::Present() {
  if (view_ != nullptr) view_->Present(screen_);
}

void ScreenConsole::SuspendTerminal() {
  if (view_ != nullptr) view_->Suspend();
}

void ScreenConsole::ResumeTerminal() {
  if (view_ != nullptr) view_->Resume(screen_);
}

Status ScreenConsole::DumpScreen() {
  if (options_.dump_path.empty()) return Status::Ok();
  const std::string text = ScreenDumpText(screen_);
  const std::string partial = options_.dump_path + ".new";
  std::unique_ptr<File> file;
  Status s = env_.Create(partial, &file);
  if (!s.ok()) return s;
  s = file->Write(text.data(), text.size());
  // Closed even after a failed write; its status counts only when the write succeeded, so the
  // first error is the one returned.
  Status closed = file->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = env_.RenameFile(partial, options_.dump_path);
  if (!s.ok()) {
    IgnoreStatus(env_.RemoveFile(partial), "the dump failed already; that failure is returned");
  }
  return s;
}

}  // namespace jolto
