// The receiver's answer to the end of a Zmodem session, among the headers it sends before.
#include "door/io/zmodem_finish.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jolto {
namespace {

// Headers in the form lrzsz's rz sends them: ZRINIT, ZRPOS, ZACK and ZSKIP (types 01, 09, 03,
// 05), then ZFIN; the watch reads the type alone.
const std::string kZrinit =
    "**\x18"
    "B0100000023be50\r\x8a\x11";
const std::string kZrpos =
    "**\x18"
    "B0900000000a87c\r\x8a\x11";
const std::string kZack =
    "**\x18"
    "B0300000000f8d0\r\x8a";
const std::string kZskip =
    "**\x18"
    "B0500000000ba02\r\x8a\x11";
const std::string kZfin =
    "**\x18"
    "B0800000000022d\r\x8a";

TEST(ZmodemFinishWatchTest, OnlyTheFinishHeaderEndsTheSessionHoweverTheReadsSplitIt) {
  const struct {
    const char* what;
    std::vector<std::string> reads;
    bool seen;
  } cases[] = {
      {"a session's headers before the end", {kZrinit + kZrpos, kZack + kZskip}, false},
      {"the end", {kZrinit + kZrpos + kZack + kZfin}, true},
      {"the end split in every place", {"*", "*", "\x18", "B", "0", "8"}, true},
      {"a pad repeated before it",
       {"***\x18"
        "B08"},
       true},
      {"ZDLE and B followed by another type",
       {"**\x18"
        "B09",
        "**\x18"
        "B80"},
       false},
      {"a cancel", {std::string(8, '\x18') + std::string(8, '\b')}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZmodemFinishWatch watch;
    for (const std::string& r : c.reads) {
      watch.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size());
    }
    EXPECT_EQ(watch.seen(), c.seen);
  }
}

}  // namespace
}  // namespace jolto
