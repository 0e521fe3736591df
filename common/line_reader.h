// Text lines of a DOS text file through a 1024-byte buffer: the drop file and the file-area
// description lists are read with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/host/host.h"

namespace jolto {

class LineReader {
 public:
  static constexpr size_t kBufferSize = 1024;
  static constexpr size_t kMaxLine = 255;

  explicit LineReader(Host& host) : host_(host) {}

  // Opens the file read-only, deny none, retrying while it is refused; false when it failed.
  bool Open(const std::string& path);
  // The next line without its carriage return; line feeds are dropped and a zero byte (or the
  // end of the file) ends a line. A line longer than 255 characters is cut there and its rest
  // becomes the next line.
  std::string ReadLine();
  // Whether the last ReadLine found a line: at least one character, or a carriage return.
  bool LineRead() const { return line_read_; }
  // A failed close is fatal.
  void Close();

 private:
  void Fill();
  uint8_t NextChar();

  Host& host_;
  std::unique_ptr<File> file_;
  std::array<uint8_t, kBufferSize> buffer_{};
  size_t held_ = 0;
  size_t pos_ = 0;  // of the next byte, from 0
  bool line_read_ = false;
};

}  // namespace jolto
