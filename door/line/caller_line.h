// The caller's line: the serial driver's operations, carried out over whatever stands for the
// modem on this host (a serial tty, a pseudo-terminal, a socket, the door's standard input and
// output), with or without telnet framing. Nothing here ever blocks: output goes into a transmit
// buffer that is flushed as the descriptor takes it, input is read into a receive buffer, and
// the door's waits poll the descriptors this line names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/host/env.h"

namespace jolto {

class CallerLine {
 public:
  virtual ~CallerLine() = default;

  // Takes the line for the door (raw mode, non-blocking) and gives it back as it was found, so
  // that a transfer protocol can own it in between. Output still buffered at ComDeinit is kept
  // and sent after the next ComInit.
  virtual void ComInit() = 0;
  virtual void ComDeinit() = 0;
  // Bit value 2: RTS/CTS hardware flow control (where the transport has it).
  virtual void ComSetFlowControl(uint8_t mask) = 0;

  // False only when the transmit buffer is full.
  virtual bool ComPutNoWait(uint8_t byte) = 0;
  // As many of the n bytes as the transmit buffer takes; for relays and screen files, which move
  // blocks. They are written once enough has gathered for one large write, else by the next
  // Service (a wait with the line's poll items wakes at once while output is buffered).
  virtual size_t ComPutBlock(const uint8_t* bytes, size_t n) = 0;
  // True when no received byte is waiting (after a read attempt that does not block).
  virtual bool ComInputEmpty() = 0;
  // The next received byte; only called when ComInputEmpty is false.
  virtual uint8_t ComGetChar() = 0;
  // Up to n received bytes; 0 when none is waiting.
  virtual size_t ComGetBlock(uint8_t* bytes, size_t n) = 0;

  virtual bool ComCarrier() = 0;
  // The transmit buffer is empty and, where the host can tell, so is the kernel's output queue.
  virtual bool ComOutputEmpty() = 0;
  virtual void ComPurgeInput() = 0;
  virtual void ComPurgeOutput() = 0;
  virtual void ComBreak(bool on) = 0;
  // DTR low on a serial line hangs up the modem; on a socket it closes the connection for good.
  virtual void ComSetDtr(bool on) = 0;
  // The rows of the caller's window as his terminal last reported them (telnet's window size
  // option); 0 while it has not, or cannot.
  virtual uint16_t WindowRows() const = 0;

  // The descriptors a wait must watch: reading always, writing while output is buffered.
  virtual void AddPollItems(std::vector<PollItem>* items) = 0;
  // The host descriptors that carry the line (none for a line that is not there), so the local
  // console can tell its own terminal from the caller's.
  virtual std::vector<int> Descriptors() const = 0;
  // After a wait: moves bytes between the descriptors and the buffers without blocking, and
  // notices a hang-up.
  virtual void Service() = 0;
};

}  // namespace jolto
