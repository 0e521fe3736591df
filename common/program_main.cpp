// The programs' main wrapper and their shared options.
#include "common/program_main.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "common/fatal_error.h"
#include "common/host/signals.h"

#ifndef JOLTO_VERSION
#error "JOLTO_VERSION comes from the project's version in CMake"
#endif

namespace jolto {

// Runs a program's body between a check of its command line and a net for its exceptions. RunMain
// hands the words to TakeSharedOptions: an exit code from there ends the run before the body
// starts, and an empty result lets the body's return value become the exit code. UsageError gives
// both the text and the code of a wrong option.
std::string_view ProgramVersion() {
  return JOLTO_VERSION;
}

// The words are judged from left to right and the first match decides: "--version -x" prints the
// version and returns 0, while "-x --help" returns 2 without the help.
std::optional<int> TakeSharedOptions(const ProgramInfo& program,
                                     const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err) {
  const size_t words = program.first_word_only ? std::min<size_t>(args.size(), 1) : args.size();
  for (size_t i = 0; i < words; ++i) {
    const std::string& word = args[i];
    if (word == "--help") {
      out << program.help << "\n"
          << "  --help     print this help and exit\n"
          << "  --version  print the version and exit\n";
      return 0;
    }
    if (word == "--version") {
      out << program.name << ' ' << ProgramVersion() << '\n';
      return 0;
    }
    // "-" alone is a word, as it names standard input or output to many programs.
    const bool option_like =
        program.long_options_only ? word.starts_with("--") : word.size() > 1 && word[0] == '-';
    if (!program.own_options && option_like) {
      return UsageError(program, "unknown option " + word, err);
    }
  }
  return std::nullopt;
}

int UsageError(const ProgramInfo& program, std::string_view what, std::ostream& err) {
  err << program.name << ": " << what << "\n"
      << "Try '" << program.name << " --help' for more information.\n"
      << std::flush;
  return kProgramExitUsage;
}

int RunMain(const ProgramInfo& program, int argc, char** argv,
            const std::function<int(const std::vector<std::string>& args)>& body) {
  IgnoreBrokenPipes();
  // With argc 0 there is no program name to step over, so both ends of the range are argv and the
  // list is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (std::optional<int> done = TakeSharedOptions(program, args, std::cout, std::cerr)) {
    std::cout << std::flush;
    return *done;
  }
  try {
    return body(args);
  } catch (const FatalErrorException& e) {
    std::cerr << program.name << ": " << e.text() << '\n' << std::flush;
  } catch (const std::exception& e) {
    std::cerr << program.name << ": " << e.what() << '\n' << std::flush;
  } catch (...) {
    std::cerr << program.name << ": unknown error\n" << std::flush;
  }
  // Reached only through one of the handlers above, as a normal return leaves from inside the try.
  return kProgramExitFatal;
}

void StderrNotice::LocalNotice(const std::string& text) {
  std::cerr << program_ << ": " << text << '\n' << std::flush;
}

}  // namespace jolto
