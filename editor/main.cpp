// joltocfg: the sysop's full-screen editor of Config.Jol and Users.Jol. Exit codes: 0 after
// the main menu is left and Config.Jol written (or left as it was, when it held values out of
// range and the sysop said so); 1 without a terminal of at least 80 by 25 (told before anything
// is read or written), or when a form cannot be built; 2 for an option it does not take; 255
// after a fatal file error. The full screen is closed before any of these messages is written.
// Words that are no option are ignored.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"
#include "common/program_main.h"
#include "editor/editor_run.h"
#include "editor/toolkit/curses_terminal.h"
#include "editor/toolkit/entry_form.h"

namespace {

constexpr jolto::ProgramInfo kEditorProgram{
    .name = "joltocfg",
    .help =
        "Usage: joltocfg\n"
        "The sysop's full-screen editor of the door's Config.Jol and Users.Jol, run from\n"
        "the directory that holds Config.Jol with RA set as for the door; see joltocfg(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
  return jolto::RunMain(kEditorProgram, argc, argv, [](const std::vector<std::string>&) {
    std::string problem = jolto::tk::TerminalProblem();
    if (!problem.empty()) {
      std::cerr << kEditorProgram.name << ": " << problem << '\n';
      return 1;
    }
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    // Before and after the full screen, notices are lines of the plain console.
    jolto::StderrNotice notice(kEditorProgram.name);
    env->SetNoticeSink(&notice);
    jolto::Host host{*env, notice, jolto::RetryPolicy{}};
    try {
      jolto::RunEditor(host, std::cout);
    } catch (const jolto::FatalErrorException& e) {
      notice.LocalNotice(e.text());
      return 255;
    } catch (const jolto::tk::TerminalError& e) {
      std::cerr << kEditorProgram.name << ": " << e.what() << '\n';
      return 1;
    } catch (const jolto::tk::FormBuildError& e) {
      std::cout << "Error initializing entry screen: " << e.code() << '\n';
      return 1;
    }
    return 0;
  });
}
