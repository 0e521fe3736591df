// The telnet client's side of a caller's connection, for tests: the door's option commands
// answered as a client that agrees to everything would, and kept apart from the data.
#pragma once

#include <cstdint>
#include <string>

namespace jolto::testing {

class TelnetPeer {
 public:
  // fd is the client's end of the connection; the peer does not own it.
  explicit TelnetPeer(int fd) : fd_(fd) {}
  // Reads until the data (commands removed) holds text from offset from on; false at the
  // deadline or the connection's end.
  bool Until(const std::string& text, size_t from = 0);
  // Data bytes as the client sends them: false when the write fails.
  bool Send(const std::string& bytes);
  // The client's report of its window's size (NAWS), as it sends it at the start and whenever
  // the window changes.
  bool SendWindow(int columns, int rows);
  const std::string& data() const { return data_; }
  // Each command as its verb and option byte.
  const std::string& commands() const { return commands_; }

 private:
  void Take(const std::string& raw);

  int fd_;
  int state_ = 0;
  uint8_t command_ = 0;
  std::string data_;
  std::string commands_;
};

}  // namespace jolto::testing
