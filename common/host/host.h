// What the record and BBS-file operations need from the run: the host, the local notice
// sink, and how long shared opens and locks are retried.
#pragma once

#include <cstdint>

#include "common/host/env.h"
#include "common/host/notice.h"

namespace jolto {

// Every door caller passes 240 tries 1000 ms apart; tests pass short delays.
struct RetryPolicy {
  uint16_t tries = 240;
  uint32_t delay_ms = 1000;
};

struct Host {
  Env& env;
  NoticeSink& notice;
  RetryPolicy retry;
};

}  // namespace jolto
