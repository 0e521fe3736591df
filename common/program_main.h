// The one main of every program: the signal policy every program shares, and any exception
// that reaches main turned into the program's fatal ending.
#pragma once

#include <functional>
#include <string>

#include "common/host/notice.h"

namespace jolto {

inline constexpr int kProgramExitFatal = 255;

// Runs the program's body and returns its exit code; an exception ends it with its text on
// standard error and kProgramExitFatal. A program whose run has clean-up of its own (the door)
// catches its fatal errors inside and lets only what escaped that clean-up reach here.
int RunMain(const std::function<int()>& body);

// Notices of a program without a screen of its own (or before and after it): lines on standard
// error, so they never mix with what it prints on standard output.
class StderrNotice : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override;
};

}  // namespace jolto
