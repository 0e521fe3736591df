// The programs' main wrapper.
#include "common/program_main.h"

#include <exception>
#include <iostream>

#include "common/fatal_error.h"
#include "common/host/signals.h"

namespace jolto {

int RunMain(const std::function<int()>& body) {
  // Comes before the body, so the signal policy already holds for its first write.
  IgnoreBrokenPipes();
  // Each handler prints one line and falls through to the shared fatal exit code; the body's own
  // return value skips that.
  try {
    return body();
  } catch (const FatalErrorException& e) {
    std::cerr << e.text() << '\n' << std::flush;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n' << std::flush;
  } catch (...) {
    std::cerr << "Unknown error\n" << std::flush;
  }
  return kProgramExitFatal;
}

void StderrNotice::LocalNotice(const std::string& text) {
  std::cerr << text << '\n' << std::flush;
}

}  // namespace jolto
