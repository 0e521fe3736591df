// The common run procedure for archivers and protocols.
#include "door/io/run_procedure.h"

namespace jolto {

namespace {

// A Zmodem sender answers the receiver's last frame with "OO" and may repeat its own; over a
// slow or distant line these come a little after the door's receiver has ended.
constexpr uint32_t kQuietAfterTransferMs = 500;
constexpr uint32_t kLongestSettleMs = 3000;
// A transfer the door cut off finds the caller's program still sending, its frames in flight
// behind it (a busy caller's machine stalls between them): the line must be quiet longer.
constexpr uint32_t kQuietAfterCutMs = 1000;
constexpr uint32_t kLongestSettleAfterCutMs = 5000;
// The exit code of a child that did not end normally.
constexpr int kCriticalErrorExit = -2;

ChildWatch WatchFor(CallerIo& io, bool with_line) {
  return ChildWatch{
      [&io, with_line](std::vector<PollItem>* items) { io.AddChildPollItems(items, with_line); },
      [&io] { return io.CheckOnlineQuietly(); }};
}

// The screen as it was before the child, put back when the run is over, however it ends.
class SavedScreen {
 public:
  explicit SavedScreen(CallerIo& io) : io_(io), saved_(io.console().SaveScreen()) {
    io_.console().ClearOutputWindow();
  }
  ~SavedScreen() {
    io_.console().RestoreScreen(saved_);
    // The child's minutes went by, and the sysop may have changed the page meanwhile.
    io_.DrawStatusLine();
  }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

 private:
  CallerIo& io_;
  ScreenSnapshot saved_;
};

}  // namespace

ChildResult RunArchiver(CallerIo& io, ChildRunner& runner, ChildKind kind,
                        const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir) {
  SavedScreen screen(io);
  return runner.Run(kind, program, args, dir, WatchFor(io, true));
}

ChildResult RunTransfer(CallerIo& io, ChildRunner& runner, const std::string& program,
                        const std::vector<std::string>& args, const std::string& dir,
                        TransferDirection direction) {
  CallerLine* line = io.Line();
  if (line == nullptr) {
    ChildResult lost;
    lost.caller_lost = true;
    lost.exit_code = kCriticalErrorExit;
    return lost;
  }
  ChildResult outcome;
  {
    SavedScreen screen(io);
    outcome = runner.RunProtocol(program, args, dir, *line, direction, WatchFor(io, false));
  }
  io.CheckOnline();
  if (outcome.size_limit_hit) {
    io.DropInputUntilQuiet(kQuietAfterCutMs, kLongestSettleAfterCutMs);
  } else {
    io.DropInputUntilQuiet(kQuietAfterTransferMs, kLongestSettleMs);
  }
  return outcome;
}

}  // namespace jolto
