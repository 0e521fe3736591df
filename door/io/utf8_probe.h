// Whether the caller's terminal takes UTF-8, asked of the terminal itself: where its cursor is
// before and after one character of two UTF-8 bytes, which a terminal that decodes UTF-8 shows
// in one column and any other in two. What the question printed is erased at once.
#pragma once

#include <cstdint>

#include "door/io/caller_io.h"

namespace jolto {

enum class Utf8Answer { kUtf8, kNotUtf8, kSilent };

// The longest the caller is kept waiting for his terminal's answers.
inline constexpr uint32_t kUtf8ProbeWaitMs = 2000;

// Asks on the caller's line, at the start of a line of a screen the door has just cleared.
// Reports that do not show one column moved (one answer alone, a column moved by none or by
// three) are a terminal that does not decode UTF-8; no report in time is kSilent. Keys the
// caller types meanwhile are dropped. Without a line, kSilent at once.
Utf8Answer ProbeUtf8(CallerIo& io);

}  // namespace jolto
