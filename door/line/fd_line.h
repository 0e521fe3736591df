// The caller's line over descriptors of this host: a serial port, a pseudo-terminal, a socket,
// or the door's standard input and output. What the modem's lines mean differs by kind; the
// buffers, the non-blocking transfers and telnet are the same for all.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "door/line/byte_queue.h"
#include "door/line/caller_line.h"
#include "door/line/telnet_codec.h"

namespace jolto {

enum class LineKind {
  kSerial,  // a tty with modem lines: carrier detect, DTR and break are real
  kPty,     // a tty without them: carrier is the other end being open
  kSocket,  // carrier is the connection; DTR low ends it
  kStdio,   // carrier is input not at its end and output still taken
};

struct FdLineSetup {
  LineKind kind = LineKind::kSerial;
  int in_fd = -1;
  int out_fd = -1;       // the same as in_fd except for stdio
  bool owns_fd = false;  // opened for the line, closed with it
  bool telnet = false;
};

class FdLine : public CallerLine {
 public:
  // Big enough for a whole screen of ANSI art, so the door and a relay hand the kernel large
  // writes and only its buffers and the flow control pace the output; what waits here when a
  // hot key answers a menu goes in one purge.
  static constexpr size_t kTransmitBufferSize = 16384;
  static constexpr size_t kReceiveBufferSize = 4096;
  // Buffered output this long is written at once rather than at the next line end or wait.
  static constexpr size_t kWriteChunk = 1024;
  // Blocks gather up to this much before a write: fewer and larger writes keep a screen file
  // moving at the speed of the line rather than of the door's calls.
  static constexpr size_t kBlockWriteChunk = 8192;
  // Room past a full transmit buffer for telnet's answers to the client.
  static constexpr size_t kProtocolSlack = 512;

  explicit FdLine(const FdLineSetup& setup);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  void ComInit() override;
  void ComDeinit() override;
  void ComSetFlowControl(uint8_t mask) override;
  bool ComPutNoWait(uint8_t byte) override;
  size_t ComPutBlock(const uint8_t* bytes, size_t n) override;
  bool ComInputEmpty() override;
  uint8_t ComGetChar() override;
  size_t ComGetBlock(uint8_t* bytes, size_t n) override;
  bool ComCarrier() override;
  bool ComOutputEmpty() override;
  void ComPurgeInput() override;
  void ComPurgeOutput() override;
  void ComBreak(bool on) override;
  void ComSetDtr(bool on) override;
  uint16_t WindowRows() const override { return telnet_ ? telnet_->WindowRows() : 0; }
  void AddPollItems(std::vector<PollItem>* items) override;
  std::vector<int> Descriptors() const override;
  void Service() override;

 private:
  bool Active() const { return initialised_ && !hung_up_; }
  void Pump();
  void Flush();
  // Reads at most limit bytes without blocking; keep false drops the data (a purge).
  void ReadInput(size_t limit, bool keep);
  // How many raw bytes a read may take: what the receive buffer, and telnet's answers in the
  // transmit buffer, have room for.
  size_t ReadRoom() const;
  size_t TransmitRoom() const;
  void Append(const uint8_t* bytes, size_t n);
  int KernelOutputQueue() const;
  void LoseCarrier();

  FdLineSetup setup_;
  bool in_tty_;
  bool out_tty_;
  bool out_socket_;
  bool out_fifo_;
  ByteQueue tx_;
  ByteQueue rx_;
  std::unique_ptr<TelnetCodec> telnet_;
  TelnetUnitState tx_state_ = TelnetUnitState::kBoundary;
  bool offered_ = false;
  bool initialised_ = false;
  bool hung_up_ = false;
  bool write_blocked_ = false;  // the last write found the descriptor full
  int saved_in_flags_ = 0;
  int saved_out_flags_ = 0;
  bool termios_saved_ = false;
  struct termios saved_termios_ {};
};

}  // namespace jolto
