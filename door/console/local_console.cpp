// The local console on a plain text stream.
#include "door/console/local_console.h"

namespace jolto {

void StreamConsole::Show(std::string_view bytes) {
  if (bytes.empty()) return;
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  at_line_start_ = bytes.back() == '\n';
}

void StreamConsole::Flush() {
  out_.flush();
}

void StreamConsole::LocalNotice(const std::string& text) {
  if (!at_line_start_) out_ << '\n';
  out_ << text << '\n';
  out_.flush();
  at_line_start_ = true;
}

}  // namespace jolto
