// libFuzzer target: any bytes from the caller's line through his keys, with or without UTF-8,
// read at moments the input itself spaces. Nothing may crash; no byte makes more than one key;
// DEL never comes through; a cursor key carries no byte and only a position report carries a
// place, which is never 0; and once nothing more comes, nothing stays pending.
//
//   caller_keys_fuzz -max_total_time=30 door/io/caller_keys_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/io/caller_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  jolto::CallerKeys keys;
  keys.SetUtf8((data[0] & 1) != 0);
  // Milliseconds between two bytes: 0 to 127, so an Esc may or may not be decided between them.
  const uint64_t step = data[0] >> 1;
  uint64_t now = 0;
  size_t taken = 0;
  const auto check = [&](const jolto::CallerKey& key) {
    ++taken;
    const bool position = key.cursor == jolto::CursorKey::kPosition;
    if (key.cursor == jolto::CursorKey::kNone && key.ch == 127) abort();
    if (key.cursor != jolto::CursorKey::kNone && key.ch != 0) abort();
    if (position != (key.row > 0 && key.column > 0)) abort();
    if (!position && (key.row != 0 || key.column != 0)) abort();
  };
  for (size_t i = 1; i < size; ++i) {
    keys.Received(data[i], now);
    while (std::optional<jolto::CallerKey> key = keys.Next(now)) check(*key);
    now += step;
  }
  while (std::optional<jolto::CallerKey> key = keys.Next(now + jolto::CallerKeys::kEscapeWaitMs)) {
    check(*key);
  }
  if (keys.Deadline()) abort();
  if (taken > size - 1) abort();
  return 0;
}
