// Steps of the progress spinner.
#include "door/io/spinner.h"

#include "door/io/caller_io.h"

namespace jolto {

std::string ProgressSpinner::Next(bool ansi) {
  static constexpr char kShades[] = {'\xB0', '\xB1', '\xB2', '\xDB'};
  // Stepped before use, so a new spinner opens on the second shade.
  if (++index_ > 4) {
    index_ = 1;
    if (++foreground_ > 7) foreground_ = 1;
    // The background trails the foreground by one: 2 stands on 1, and 1 on 7.
    background_ = foreground_ - 1 == 0 ? 7 : foreground_ - 1;
  }
  std::string text = "\r";
  if (ansi) text += AnsiColorString(foreground_, background_);
  text.append(3, kShades[index_ - 1]);
  return text.substr(0, 30);
}

}  // namespace jolto
