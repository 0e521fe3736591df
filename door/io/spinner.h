// The progress spinner shown while messages are exported and file areas are listed: three
// shading characters in a colour that changes every four steps.
#pragma once

#include <string>

namespace jolto {

class ProgressSpinner {
 public:
  // Advances one step and gives the text to send: a carriage return (so it overwrites
  // itself), the colour for an ANSI caller, and the three characters.
  std::string Next(bool ansi);

 private:
  int index_ = 1;
  int foreground_ = 1;
  int background_ = 7;
};

}  // namespace jolto
