// The ZFIN header's bytes, matched one at a time.
#include "door/io/zmodem_finish.h"

#include <string_view>

namespace jolto {

namespace {

// A pad, ZDLE, the hex header's "B", and ZFIN's type. The pad is the pattern's only "*", so a
// byte that breaks a match starts a new one only when it is a pad itself.
constexpr std::string_view kFinishHeader =
    "*\x18"
    "B08";

}  // namespace

void ZmodemFinishWatch::Feed(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n && !seen_; ++i) {
    const auto c = static_cast<char>(bytes[i]);
    if (c == kFinishHeader[matched_]) {
      seen_ = ++matched_ == kFinishHeader.size();
    } else {
      matched_ = c == kFinishHeader[0] ? 1 : 0;
    }
  }
}

}  // namespace jolto
