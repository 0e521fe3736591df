// The three error-reporting operations every file access relies on.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/host/status.h"

namespace jolto {

// Thrown by FatalError and unwound to main, which shows the text as a local notice, runs the
// program's clean-up and ends with exit code 255. Nothing below main ends the program.
class FatalErrorException : public std::runtime_error {
 public:
  explicit FatalErrorException(const std::string& text) : std::runtime_error(text) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_ = what();
};

[[noreturn]] void FatalError(const std::string& text);

// A failure as the reports give it: "code: text".
std::string CodeText(const Status& status, std::string_view text);

// After a file operation whose failure is fatal: "code: text". The text is a view, so a caller
// on a path taken for every record builds no string unless the operation failed.
void CheckIo(const Status& status, std::string_view text);

}  // namespace jolto
