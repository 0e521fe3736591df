// Where local notices go: the local console only, never the caller.
#pragma once

#include <string>

namespace jolto {

class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  virtual void LocalNotice(const std::string& text) = 0;
};

}  // namespace jolto
