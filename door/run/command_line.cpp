// Reading the door's command line.
#include "door/run/command_line.h"

#include "common/text.h"

namespace jolto {

namespace {

constexpr size_t kUserNameWidth = 35;

}  // namespace

DoorCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  DoorCommandLine line;
  if (args.empty()) return line;
  std::string letter = UpperCase(args[0]);
  if (letter != "L" && letter != "U") return line;
  line.CommandLineMode = true;
  line.UploadOnly = letter == "U";
  std::string name;
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) name += ' ';
    name += args[i];
  }
  // The cut comes after the trimming, so blanks around the name use up none of the 35 characters;
  // a cut that falls just after an inner blank leaves that blank at the end.
  line.UserName = Trim(name, ' ').substr(0, kUserNameWidth);
  return line;
}

}  // namespace jolto
