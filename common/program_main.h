// The one main of every program: the command-line conventions they share (--help, --version, a
// wrong option told with the way to help, errors on standard error that start with the
// program's name), the signal policy, and any exception that reaches main turned into the
// program's fatal ending.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/notice.h"

namespace jolto {

inline constexpr int kProgramExitFatal = 255;
// A command line the program does not take.
inline constexpr int kProgramExitUsage = 2;

// What a program says of itself.
struct ProgramInfo {
  // Its name, which starts each of its lines on standard error: "jolto-mkbbs".
  std::string_view name;
  // The --help text: how it is called and what it does, each line ended; the lines of --help
  // and --version follow it.
  std::string_view help;
  // Where --help and --version are looked for: the first word only, for a program whose other
  // words may be anything (the door's user name, the protocol front end's file names), or
  // every word.
  bool first_word_only = false;
  // Whether the program reads options of its own, so that a word starting with "-" other than
  // --help and --version is its to judge; else such a word is a wrong option.
  bool own_options = false;
  // Whether only a word starting with "--" can be a wrong option: the door's first word is the
  // BBS's to fill, and any word but L and U there, "-N1" among them, means BBS mode.
  bool long_options_only = false;
};

// The version of this build, one number for every program, the package and the manual pages.
std::string_view ProgramVersion();

// --help and --version (told on out) and wrong options (told on err): the exit code when the
// words ask for one of them, nothing when the program is to run with its words.
std::optional<int> TakeSharedOptions(const ProgramInfo& program,
                                     const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err);

// "name: what" and how to get help, on err; returns kProgramExitUsage.
int UsageError(const ProgramInfo& program, std::string_view what, std::ostream& err);

// Runs the program's body with its words (argv after the program name) and returns its exit
// code. The shared options are taken first, before anything else is done. An exception ends it
// with its text on standard error and kProgramExitFatal. A program whose run has clean-up of
// its own (the door) catches its fatal errors inside and lets only what escaped that clean-up
// reach here.
int RunMain(const ProgramInfo& program, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& args)>& body);

// Notices of a program without a screen of its own (or before and after it): lines on standard
// error that start with the program's name, so they never mix with what it prints on standard
// output.
class StderrNotice : public NoticeSink {
 public:
  explicit StderrNotice(std::string_view program) : program_(program) {}
  void LocalNotice(const std::string& text) override;

 private:
  std::string_view program_;
};

}  // namespace jolto
