// External programs: archivers and transfer protocols run as children, never through a shell.
// An archiver's output and a protocol's progress lines reach the local console's child window
// through a sink, never the door's own standard output (which may be the caller's line); a
// protocol's standard input and output are relayed to and from the caller's line while it runs.
// Every wait for a child is one poll over the child, its pipes, the line and the door's own
// descriptors, so carrier, time and keys are serviced while it runs.
//
// The program's signal policy must be in force (IgnoreBrokenPipes): a protocol that ends while
// the door still has bytes for it closes the pipe under the door's write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/host/notice.h"
#include "door/line/caller_line.h"

namespace jolto {

// What the door runs; each kind has its own texts for the failures it cannot report as codes.
enum class ChildKind { kPacker, kUnpacker };

// Which way a protocol moves the file: a receiving protocol stores what the caller sends, so it
// runs under the upload size limit.
enum class TransferDirection { kSend, kReceive };

// A command tail as the argument words it stands for: split at blanks and tabs, nothing else
// interpreted.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// Bytes a child wrote for the local console: the door draws them in the child window.
using ChildOutputSink = std::function<void(std::string_view)>;

// The door's side of every wait while a child runs.
struct ChildWatch {
  // Adds the descriptors the door waits on besides the child and the caller's line: the local
  // keyboard, the signal watch. May be empty.
  std::function<void(std::vector<PollItem>*)> add_poll_items;
  // Called when one of those is ready and at least every quarter second: takes in what they
  // have (keys, signals) and says whether the caller is still there (time, the sysop's hang-up,
  // a stop request; the line's carrier is looked at apart). False while a protocol runs ends
  // it. It must not write to the caller's line, which the protocol owns. Empty: always there.
  std::function<bool()> still_online;
};

// The upload size limit when JOLTO_MAX_UPLOAD_KB is not set.
inline constexpr uint64_t kDefaultUploadLimitKb = 16384;

// JOLTO_MAX_UPLOAD_KB in bytes: the largest file a receiving protocol or an unpacker may write.
// A value that is not a positive whole number of kilobytes is noticed and the default used.
uint64_t UploadSizeLimit(Env& env, NoticeSink& notice);

// Every child runs in the directory it is given, which is also its TMPDIR, TMP and TEMP: what it
// stores for a while (arc's scratch copy of a caller's archive) stays where the door clears it,
// and nothing of a caller's upload lands outside.
class ChildRunner {
 public:
  // Output goes to the sink (nowhere while it is empty); the upload limit is read here.
  ChildRunner(Env& env, NoticeSink& notice, ChildOutputSink output = {});

  void SetOutputSink(ChildOutputSink output) { output_ = std::move(output); }
  uint64_t upload_limit() const { return upload_limit_; }

  // An archiver (kPacker or kUnpacker; any other kind throws std::invalid_argument) in dir
  // (empty: the current directory), reading /dev/null, its standard output and error to the
  // sink. An unpacker runs under the upload size limit. A host that cannot make room for the
  // child (no process could be made for it) is the door's failed swap, which ends the run.
  ChildResult Run(ChildKind kind, const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const ChildWatch& watch = {});

  // A transfer protocol on the caller's line, which stays the door's: once the door's output has
  // drained (or the caller is gone, and then nothing runs) the input waiting on the line is
  // dropped, the program started with pipes for its standard input and output, and every byte
  // relayed between them and the line, never more from either side than the other takes. Its
  // standard error goes to the sink. The caller gone ends it (SIGTERM, SIGKILL after a grace).
  // When it has ended, everything it wrote has gone out on the line before this returns, and
  // the input left on the line is dropped, so that stale cancel bytes never reach the next
  // program. A receiver that has answered the end of a Zmodem session is ended a second after
  // its answer went out if the caller sends nothing more: his program has ended without its
  // last two bytes, which the receiver would otherwise wait for; what it received counts as
  // taken whole (the unpacker's test of the packet has the last word).
  ChildResult RunProtocol(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir, CallerLine& line, TransferDirection direction,
                          const ChildWatch& watch = {});

 private:
  struct Job;
  class Relay;
  // Starts the job's child and relays for it until it has ended and its output is taken; the
  // run result.
  int Supervise(Job& job);
  // Waits, servicing the line and the watch, until the line's output has gone out; false when
  // the caller went first.
  bool DrainLine(CallerLine& line, const ChildWatch& watch);

  Env& env_;
  NoticeSink& notice_;
  ChildOutputSink output_;
  uint64_t upload_limit_;
};

}  // namespace jolto
