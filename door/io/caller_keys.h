// The caller's keys as today's terminals send them: UTF-8 turned back into code page 437 where
// the call speaks it, DEL taken for the Backspace it is on those terminals, the cursor keys read
// as the whole sequences they are, and an Esc told from the start of such a sequence by what
// follows it within a moment. The terminal's answer to a cursor position question comes the
// same way, as a report no prompt takes for a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "common/cp437.h"

namespace jolto {

// kPosition: the terminal reported where its cursor is (ESC [ row ; column R).
enum class CursorKey : uint8_t { kNone, kUp, kDown, kRight, kLeft, kPosition };

struct CallerKey {
  uint8_t ch = 0;  // the key's byte of code page 437; 0 for a cursor key
  CursorKey cursor = CursorKey::kNone;
  // Of a position report, 1-based.
  int row = 0;
  int column = 0;
  bool operator==(const CallerKey&) const = default;
};

class CallerKeys {
 public:
  // An Esc with no "[" or "O" after it this long is the Esc key; a sequence not finished by
  // then is dropped.
  static constexpr uint64_t kEscapeWaitMs = 300;

  void SetUtf8(bool on);
  // One byte from the line, read at now_ms (the door's monotonic clock).
  void Received(uint8_t byte, uint64_t now_ms);
  // The next whole key by now_ms. Control sequences other than the cursor keys (a function
  // key, a late answer to a question the door asked the terminal) are no keys. Everything the
  // line holds must have been received first: an Esc is decided only when nothing came after
  // it, so a sequence the door reads in two pieces, busy in between, is still one key.
  std::optional<CallerKey> Next(uint64_t now_ms);
  // Decides an Esc or a sequence whose moment is over by now_ms, as Next does, without taking
  // a key; everything the line holds must have been received first.
  void Settle(uint64_t now_ms);
  // Keys received and not yet taken.
  size_t Waiting() const { return ready_.size(); }
  // While an Esc or a sequence is pending: the moment it is decided, which a wait must not
  // sleep past.
  std::optional<uint64_t> Deadline() const;
  // Forgets everything received (the line's input purged).
  void Clear();

 private:
  enum class State : uint8_t { kText, kEscape, kCsi, kSs3 };

  void Byte(uint8_t byte, uint64_t now_ms);
  void Push(uint8_t ch) { ready_.push_back(CallerKey{ch == 127 ? uint8_t{8} : ch}); }
  // The key a whole control sequence stands for, when it is one.
  void Sequence(uint8_t final_byte);

  bool utf8_ = false;
  Utf8ToCp437 decoder_;
  State state_ = State::kText;
  uint64_t escape_at_ = 0;
  // The parameters of the sequence being read; more than any key has are not kept.
  std::string parameters_;
  std::deque<CallerKey> ready_;
};

}  // namespace jolto
