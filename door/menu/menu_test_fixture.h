// For the menu tests: a remote caller on a pseudo-terminal (the caller I/O fixture) who answers
// each question once it is on his screen, a display directory for the menu screens, and a door
// whose end the test waits for while it goes on reading what the door sends.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "common/host/host.h"
#include "common/testing/temp_dir.h"
#include "door/io/caller_test_fixture.h"

namespace jolto::testing {

class MenuFixture : public CallerFixture {
 protected:
  void SetUp() override { Connect(); }

  // Runs f as the door; AwaitDoor waits for its end.
  void StartDoor(std::function<void()> f) {
    done_ = false;
    Door([this, f = std::move(f)] {
      f();
      done_ = true;
    });
  }
  // Reads what the door sends (so that it never waits for the line) until it has returned.
  void AwaitDoor() {
    caller.WaitFor([this] { return done_.load(); });
    Finish();
  }

  // Waits until the caller has received until, then types keys. Returns what came.
  std::string Answer(std::string_view until, std::string_view keys) {
    std::string got = Take(until);
    caller.Send(keys);
    return got;
  }

  TempDir display;
  Host host{env, notices, RetryPolicy{3, 1}};

 private:
  std::atomic<bool> done_{false};
};

}  // namespace jolto::testing
