// joltostat: prints how many door users have chosen each message area.
#include <iostream>
#include <memory>

#include "areastat/area_report.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"
#include "common/program_main.h"

int main() {
  // A fatal error ("Missing RA Environment path", "Unable to open Users.Jol") reaches RunMain,
  // which says it on standard error and ends with 255.
  return jolto::RunMain([] {
    std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
    jolto::StderrNotice notice;
    env->SetNoticeSink(&notice);
    jolto::Host host{*env, notice, jolto::RetryPolicy{}};
    jolto::RunAreaReport(host, std::cerr, std::cout);
    return 0;
  });
}
