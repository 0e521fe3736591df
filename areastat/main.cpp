// joltostat: prints how many door users have chosen each message area.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "areastat/area_report.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"
#include "common/program_main.h"

namespace {

// Words that are no option are ignored.
constexpr jolto::ProgramInfo kReportProgram{
    .name = "joltostat",
    .help =
        "Usage: joltostat\n"
        "Prints, for each message area, how many door users take it: the report on\n"
        "standard output, progress and errors on standard error. RA names the BBS's\n"
        "system directory; see joltostat(1).\n",
};

}  // namespace

int main(int argc, char** argv) {
  // A fatal error ("Missing RA Environment path", "Unable to open Users.Jol") reaches RunMain,
  // which says it on standard error and ends with 255.
  return jolto::RunMain(kReportProgram, argc, argv, [](const std::vector<std::string>&) {
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    jolto::StderrNotice notice(kReportProgram.name);
    env->SetNoticeSink(&notice);
    jolto::Host host{*env, notice, jolto::RetryPolicy{}};
    jolto::RunAreaReport(host, std::cerr, std::cout);
    return 0;
  });
}
