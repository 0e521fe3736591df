// A text file of the packet (CONTROL.DAT, DOOR.ID, NEWFILES.DAT, the text packet): lines
// ended by CR LF, written straight through or through a buffer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/host/env.h"

namespace jolto {

class TextFileWriter {
 public:
  // buffer_size 0: every line is written at once, so its own write can be checked.
  explicit TextFileWriter(size_t buffer_size = 0) : buffer_size_(buffer_size) {}

  // Creates or truncates the file.
  Status Create(Env& env, const std::string& path);
  // Without a buffer the result is this line's write alone. With one, a failed write shows in
  // this line's result and in every later one up to Close's, as a buffered DOS text file keeps
  // its error until it is closed.
  Status WriteLine(std::string_view line);
  // Puts out what the buffer holds and closes; the first error met since Create.
  Status Close();

 private:
  Status Flush();

  size_t buffer_size_;
  std::unique_ptr<File> file_;
  std::string buffer_;
  Status pending_;
};

}  // namespace jolto
