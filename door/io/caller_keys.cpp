// The caller's keys, byte by byte.
#include "door/io/caller_keys.h"

#include "common/key_sequence.h"

namespace jolto {

namespace {

constexpr uint8_t kEsc = 27;
constexpr size_t kLongestParameters = 16;

// "row;column" of a position report, each a number from 1.
bool ParsePosition(const std::string& parameters, int* row, int* column) {
  const size_t semicolon = parameters.find(';');
  if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == parameters.size()) {
    return false;
  }
  int* out = row;
  *row = *column = 0;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    if (i == semicolon) {
      out = column;
    } else if (c >= '0' && c <= '9' && *out < 10000) {
      *out = *out * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return *row > 0 && *column > 0;
}

}  // namespace

void CallerKeys::SetUtf8(bool on) {
  utf8_ = on;
  decoder_.Reset();
}

void CallerKeys::Received(uint8_t byte, uint64_t now_ms) {
  if (!utf8_) {
    Byte(byte, now_ms);
  } else if (std::optional<uint8_t> ch = decoder_.Take(byte)) {
    Byte(*ch, now_ms);
  }
}

void CallerKeys::Byte(uint8_t byte, uint64_t now_ms) {
  switch (state_) {
    case State::kText:
      break;
    case State::kEscape:
      if (StartsKeySequence(byte)) {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        parameters_.clear();
        return;
      }
      // An Esc of its own, then whatever came after it.
      Push(kEsc);
      state_ = State::kText;
      break;
    case State::kCsi:
      if (InsideKeySequence(byte)) {
        if (parameters_.size() < kLongestParameters) parameters_ += static_cast<char>(byte);
        return;
      }
      if (EndsKeySequence(byte)) {
        Sequence(byte);
        state_ = State::kText;
        return;
      }
      // Broken off: the sequence is dropped, and the byte that broke it is a key.
      state_ = State::kText;
      break;
    case State::kSs3:
      state_ = State::kText;
      if (EndsKeySequence(byte)) {
        Sequence(byte);
        return;
      }
      break;
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
    escape_at_ = now_ms;
    return;
  }
  Push(byte);
}

// The cursor keys, with or without a modifier's parameters, and a position report; any other
// final byte ends a sequence that is no key here.
void CallerKeys::Sequence(uint8_t final_byte) {
  CursorKey key = CursorKey::kNone;
  switch (final_byte) {
    case 'A':
      key = CursorKey::kUp;
      break;
    case 'B':
      key = CursorKey::kDown;
      break;
    case 'C':
      key = CursorKey::kRight;
      break;
    case 'D':
      key = CursorKey::kLeft;
      break;
    case 'R': {
      CallerKey report{0, CursorKey::kPosition};
      if (state_ == State::kCsi && ParsePosition(parameters_, &report.row, &report.column)) {
        ready_.push_back(report);
      }
      return;
    }
    default:
      return;
  }
  ready_.push_back(CallerKey{0, key});
}

void CallerKeys::Settle(uint64_t now_ms) {
  if (ready_.empty() && state_ != State::kText && now_ms >= escape_at_ + kEscapeWaitMs) {
    // Nothing followed in time: an Esc alone is the key, a sequence broken off is nothing.
    if (state_ == State::kEscape) Push(kEsc);
    state_ = State::kText;
  }
}

std::optional<CallerKey> CallerKeys::Next(uint64_t now_ms) {
  Settle(now_ms);
  if (ready_.empty()) return std::nullopt;
  const CallerKey key = ready_.front();
  ready_.pop_front();
  return key;
}

std::optional<uint64_t> CallerKeys::Deadline() const {
  if (state_ == State::kText) return std::nullopt;
  return escape_at_ + kEscapeWaitMs;
}

void CallerKeys::Clear() {
  ready_.clear();
  decoder_.Reset();
  state_ = State::kText;
}

}  // namespace jolto
