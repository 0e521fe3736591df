// The cursor position question, twice, around a two-byte character.
#include "door/io/utf8_probe.h"

#include <algorithm>
#include <vector>

namespace jolto {

namespace {

// Where is the cursor; an e with an acute accent in UTF-8; where is it now.
constexpr std::string_view kQuestion = "\x1b[6n\xc3\xa9\x1b[6n";
// Back to the start of the line, and everything on it erased.
constexpr std::string_view kErase = "\r\x1b[K";

}  // namespace

Utf8Answer ProbeUtf8(CallerIo& io) {
  if (io.Line() == nullptr) return Utf8Answer::kSilent;
  io.SendToTerminal(kQuestion);
  const uint64_t end = io.env().MonotonicMs() + kUtf8ProbeWaitMs;
  std::vector<int> columns;
  while (columns.size() < 2 && io.State().OnlineFlag) {
    CallerKey key;
    if (io.GetLineKey(&key)) {
      if (key.cursor == CursorKey::kPosition) columns.push_back(key.column);
      continue;
    }
    const uint64_t now = io.env().MonotonicMs();
    if (now >= end) break;
    io.Wait(static_cast<int>(std::min<uint64_t>(end - now, CallerIo::kMaxWaitMs)));
    io.CheckOnline();
  }
  io.SendToTerminal(kErase);
  if (columns.empty()) return Utf8Answer::kSilent;
  return columns.size() == 2 && columns[1] - columns[0] == 1 ? Utf8Answer::kUtf8
                                                             : Utf8Answer::kNotUtf8;
}

}  // namespace jolto
