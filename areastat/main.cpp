// joltostat: prints how many door users have chosen each message area.
#include <iostream>
#include <memory>

#include "areastat/area_report.h"
#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"

namespace {

// The program has no screen of its own: notices are console lines, apart from the report.
class ConsoleNotice : public jolto::NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { std::cerr << text << '\n' << std::flush; }
};

}  // namespace

int main() {
  std::unique_ptr<jolto::Env> env = jolto::NewPosixEnv();
  ConsoleNotice notice;
  env->SetNoticeSink(&notice);
  jolto::Host host{*env, notice, jolto::RetryPolicy{}};
  try {
    jolto::RunAreaReport(host, std::cerr, std::cout);
  } catch (const jolto::FatalErrorException& e) {
    notice.LocalNotice(e.text());
    return 255;
  }
  return 0;
}
