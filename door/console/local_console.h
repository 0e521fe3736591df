// The local console: where the caller's output is shown on the BBS machine and where local
// notices go. A later screen with its status line and ANSI interpreter takes this place.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "common/host/notice.h"

namespace jolto {

class LocalConsole : public NoticeSink {
 public:
  // Shows bytes the caller is sent, unchanged (code page 437, ANSI sequences included).
  virtual void Show(std::string_view bytes) = 0;
  // Puts out everything shown so far, before a child program writes to the same screen.
  virtual void Flush() = 0;
};

// The console as a plain text stream (standard output for the door).
class StreamConsole : public LocalConsole {
 public:
  explicit StreamConsole(std::ostream& out) : out_(out) {}
  void Show(std::string_view bytes) override;
  void Flush() override;
  // On a line of its own, so a notice never runs into the caller's text.
  void LocalNotice(const std::string& text) override;

 private:
  std::ostream& out_;
  bool at_line_start_ = true;
};

}  // namespace jolto
