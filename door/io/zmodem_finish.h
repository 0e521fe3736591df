// The end of a Zmodem session as the receiving program announces it: the ZFIN header it sends
// only once the sender has said that every file has been sent, looked for in the receiver's
// output as it comes, however the reads split it. The receivers this host runs (lrzsz's) send
// their headers in hex form, "**", ZDLE, "B", then the type, 08 for ZFIN.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jolto {

class ZmodemFinishWatch {
 public:
  void Feed(const uint8_t* bytes, size_t n);
  bool seen() const { return seen_; }

 private:
  size_t matched_ = 0;
  bool seen_ = false;
};

}  // namespace jolto
