// FatalError, CheckIo and the text they give a failure.
#include "common/fatal_error.h"

namespace jolto {

void FatalError(const std::string& text) {
  throw FatalErrorException(text);
}

std::string CodeText(const Status& status, std::string_view text) {
  return std::to_string(status.code()) + ": " + std::string(text);
}

void CheckIo(const Status& status, std::string_view text) {
  if (!status.ok()) FatalError(CodeText(status, text));
}

}  // namespace jolto
