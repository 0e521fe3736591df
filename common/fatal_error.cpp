// FatalError and CheckIo.
#include "common/fatal_error.h"

namespace jolto {

void FatalError(const std::string& text) {
  throw FatalErrorException(text);
}

// Status code 5 with text "Read" throws "5: Read"; a good status returns without effect.
void CheckIo(const Status& status, const std::string& text) {
  if (!status.ok()) FatalError(std::to_string(status.code()) + ": " + text);
}

}  // namespace jolto
