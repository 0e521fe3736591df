// A first-in first-out run of bytes kept contiguous, so a line can hand its front to one
// write() and append what read() brought.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jolto {

class ByteQueue {
 public:
  size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return head_ == bytes_.size(); }
  const uint8_t* data() const { return bytes_.data() + head_; }
  uint8_t front() const { return bytes_[head_]; }

  void Append(const uint8_t* p, size_t n) {
    // Moving the unread bytes down keeps the storage from growing past the most ever held.
    if (head_ > 0 && bytes_.size() + n > bytes_.capacity()) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Push(uint8_t b) { Append(&b, 1); }
  void Consume(size_t n) {
    head_ += n;
    if (head_ == bytes_.size()) Clear();
  }
  void Clear() {
    bytes_.clear();
    head_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
};

}  // namespace jolto
