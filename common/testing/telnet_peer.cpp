// A telnet client's reading and answering, for tests.
#include "common/testing/telnet_peer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "common/testing/pty_screen.h"

namespace jolto::testing {

// Text already in data_ is found before any read, so it returns at once; whatever arrives beyond
// the text stays there for later calls.
bool TelnetPeer::Until(const std::string& text, size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPtyWaitMs);
  while (data_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd p {};
    p.fd = fd_;
    p.events = POLLIN;
    // The short wait brings the loop back to the deadline check even when the line is silent.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    Take(std::string(buf, static_cast<size_t>(n)));
  }
  return true;
}

// Nothing is escaped here, so a data byte 255 must come already doubled; a short write counts as
// failure.
bool TelnetPeer::Send(const std::string& bytes) {
  return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Each size goes high byte first: 80 by 25 is sent as FF FA 1F 00 50 00 19 FF F0.
bool TelnetPeer::SendWindow(int columns, int rows) {
  std::string report = "\xFF\xFA\x1F";
  for (const int n : {columns, rows}) {
    for (const int byte : {(n >> 8) & 0xFF, n & 0xFF}) {
      report += static_cast<char>(byte);
      if (byte == 0xFF) report += '\xFF';  // doubled, as every 255 inside a command
    }
  }
  return Send(report + "\xFF\xF0");
}

// state_ outlasts the call, so a command split between two reads is still recognised: 0 is data, 1
// follows a 255, 2 awaits the option byte.
void TelnetPeer::Take(const std::string& raw) {
  for (char c : raw) {
    const auto b = static_cast<uint8_t>(c);
    if (state_ == 0) {
      if (b == 0xFF) {
        state_ = 1;
      } else {
        data_ += c;
      }
    } else if (state_ == 1) {
      if (b == 0xFF) {
        data_ += c;  // a data byte 255, doubled on the wire
        state_ = 0;
      } else if (b >= 251 && b <= 254) {
        command_ = b;
        state_ = 2;
      } else {
        state_ = 0;
      }
    } else {
      commands_ += std::string{static_cast<char>(command_), c};
      // DO for every WILL, WILL for every DO: a client that agrees to everything.
      const uint8_t answer = command_ == 251 ? 253 : command_ == 253 ? 251 : 0;
      // FF FB 01 is answered FF FD 01; WONT and DONT are recorded but get no answer.
      if (answer != 0) Send(std::string{'\xFF', static_cast<char>(answer), c});
      state_ = 0;
    }
  }
}

}  // namespace jolto::testing
