// The spinner and the count as the caller sees them.
#include "door/io/caller_progress.h"

#include <string>

#include "common/text.h"

namespace jolto {

void CallerProgress::Spin() {
  io_.SendStr(spinner_.Next(io_.UsesAnsi()));
}

void CallerProgress::Count(uint16_t count) {
  const bool ansi = io_.UsesAnsi();
  io_.SendStr(spinner_.Next(ansi) + (ansi ? AnsiColorString(15, 0) : "") + " " + NumberText(count));
}

}  // namespace jolto
