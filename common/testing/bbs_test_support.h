// For the tests of the door's record files and the BBS files: a real host whose RA variable,
// clock and faults the test sets, the local notices it received, and the text of the fatal error
// an operation ended with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/fatal_error.h"
#include "common/host/host.h"
#include "common/testing/fault_env.h"

namespace jolto::testing {

class RecordingSink : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// Variables set here hide the process environment; the rest passes through.
class VarEnv : public FaultEnv {
 public:
  explicit VarEnv(Env& base) : FaultEnv(base) {}
  std::string GetEnv(const std::string& name) override {
    auto it = vars.find(name);
    return it != vars.end() ? it->second : FaultEnv::GetEnv(name);
  }
  std::string CurrentDirectory() override {
    return current_dir.empty() ? FaultEnv::CurrentDirectory() : current_dir;
  }
  std::map<std::string, std::string> vars;
  std::string current_dir;  // empty: the process's own
};

// Three quick tries, and the waits between them only counted.
struct TestHost {
  TestHost() { env.SetRealSleep(false); }
  std::unique_ptr<Env> real = NewPosixEnv();
  VarEnv env{*real};
  RecordingSink sink;
  Host host{env, sink, RetryPolicy{3, 1000}};
};

// The text of the fatal error the call ended with, or "" when it returned.
inline std::string FatalText(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalErrorException& e) {
    return e.text();
  }
  return std::string();
}

// A BBS whose message base lies in root + "msgbase/" and whose RA directory is root + "ra/".
inline BbsSetup SetupIn(const std::string& root) {
  BbsSetup setup;
  setup.StartDir = root;
  setup.RaDir = root + "ra/";
  setup.MessageBaseDir = root + "msgbase/";
  return setup;
}

}  // namespace jolto::testing
