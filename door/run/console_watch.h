// The local console offered to the sysop's watchers (jolto-watch) while a caller from the BBS
// uses the door: the console server on the work directory, served in the door's one wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "door/console/console_server.h"
#include "door/console/local_console.h"
#include "door/console/screen_console.h"
#include "door/io/caller_io.h"

namespace jolto {

class ConsoleWatch : public WaitPartner {
 public:
  // Null when the console keeps no screen, or when the socket cannot be made (then said
  // locally): the door runs unwatched.
  static std::unique_ptr<ConsoleWatch> Offer(Env& env, LocalConsole& console,
                                             const std::string& work_dir);

  void SetCaller(const std::string& name, uint8_t remote_port) {
    server_->SetCaller(name, remote_port);
  }

  void BeforeWait() override { server_->Publish(screen_.screen()); }
  void AddPollItems(std::vector<PollItem>* items) override { server_->AddPollItems(items); }
  void AfterWait() override { server_->Service(); }

 private:
  ConsoleWatch(std::unique_ptr<ConsoleServer> server, ScreenConsole& screen)
      : server_(std::move(server)), screen_(screen) {}

  std::unique_ptr<ConsoleServer> server_;
  ScreenConsole& screen_;
};

}  // namespace jolto
