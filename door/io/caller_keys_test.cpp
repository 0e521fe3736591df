// The caller's keys from the bytes his terminal sends: cursor keys whole, other sequences
// dropped, an Esc decided by what follows within its moment, DEL as Backspace, and UTF-8.
#include "door/io/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jolto {
namespace {

constexpr CallerKey kUp{0, CursorKey::kUp};
constexpr CallerKey kDown{0, CursorKey::kDown};
constexpr CallerKey kRight{0, CursorKey::kRight};
constexpr CallerKey kLeft{0, CursorKey::kLeft};
constexpr CallerKey Key(uint8_t ch) {
  return CallerKey{ch};
}

// Each piece's bytes arrive at its moment; the keys are taken right after each piece and once
// more at the end.
struct Piece {
  uint64_t at_ms;
  std::string bytes;
};

std::vector<CallerKey> Keys(CallerKeys& keys, const std::vector<Piece>& pieces, uint64_t end_ms) {
  std::vector<CallerKey> got;
  auto take = [&](uint64_t now) {
    while (std::optional<CallerKey> k = keys.Next(now)) got.push_back(*k);
  };
  for (const Piece& p : pieces) {
    for (char c : p.bytes) keys.Received(static_cast<uint8_t>(c), p.at_ms);
    take(p.at_ms);
  }
  take(end_ms);
  return got;
}

TEST(CallerKeysTest, SequencesAreWholeKeysOrNoneAndAnEscIsDecidedByWhatFollows) {
  const struct {
    const char* what;
    std::vector<Piece> pieces;
    uint64_t end_ms;
    std::vector<CallerKey> want;
  } cases[] = {
      {"the four cursor keys, both forms",
       {{0, "\x1b[A\x1bOB\x1b[C\x1bOD"}},
       0,
       {kUp, kDown, kRight, kLeft}},
      {"with a modifier", {{0, "\x1b[1;5A"}}, 0, {kUp}},
      {"a function key, Insert: no keys, no letters", {{0, "\x1bOP\x1b[2~x"}}, 0, {Key('x')}},
      {"position reports, and what is none",
       {{0, "\x1b[12;40R\x1b[3R\x1b[;5R\x1bOR\x1b[1;2R"}},
       0,
       {CallerKey{0, CursorKey::kPosition, 12, 40}, CallerKey{0, CursorKey::kPosition, 1, 2}}},
      {"a sequence read in two pieces, the door busy between",
       {{0, "\x1b"}, {900, "[B"}},
       900,
       {kDown}},
      {"Esc alone, not yet decided", {{0, "\x1b"}}, 299, {}},
      {"Esc alone, decided", {{0, "\x1b"}}, 300, {Key(27)}},
      {"Esc then a letter", {{0, "\x1bq"}}, 0, {Key(27), Key('q')}},
      {"Esc, then a cursor key", {{0, "\x1b\x1b[A"}}, 0, {Key(27), kUp}},
      {"a sequence broken off by Enter", {{0, "\x1b[1\r"}}, 0, {Key('\r')}},
      {"a sequence left unfinished past its moment is dropped, and what comes later is keys",
       {{0, "\x1b[5"}, {350, ""}, {400, "A"}},
       400,
       {Key('A')}},
      {"DEL is Backspace",
       {{0,
         "1\x7f"
         "2\b"}},
       0,
       {Key('1'), Key(8), Key('2'), Key(8)}},
      {"bytes of the upper half as they are", {{0, "\xc3\xa9"}}, 0, {Key(0xC3), Key(0xA9)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CallerKeys keys;
    EXPECT_EQ(Keys(keys, c.pieces, c.end_ms), c.want);
  }
}

TEST(CallerKeysTest, AnEscPendingHasItsDeadlineAndAClearForgetsIt) {
  CallerKeys keys;
  EXPECT_FALSE(keys.Deadline());
  keys.Received(27, 1000);
  EXPECT_EQ(keys.Deadline(), 1000 + CallerKeys::kEscapeWaitMs);
  keys.Clear();
  EXPECT_FALSE(keys.Deadline());
  EXPECT_FALSE(keys.Next(5000));
}

TEST(CallerKeysTest, AUtf8CallersCharactersComeAsTheirBytesHoweverTheReadsSplitThem) {
  CallerKeys keys;
  keys.SetUtf8(true);
  // e acute, a double corner split between reads, the euro sign, then a cursor key.
  EXPECT_EQ(Keys(keys, {{0, "\xc3\xa9\xe2"}, {10, "\x95\x94\xe2\x82\xac\x1b[A"}}, 10),
            (std::vector<CallerKey>{Key(0x82), Key(0xC9), Key('?'), kUp}));
}

}  // namespace
}  // namespace jolto
