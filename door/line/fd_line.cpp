// Non-blocking transfers between the line's buffers and its descriptors, and the modem's lines
// as each kind of descriptor has them.
#include "door/line/fd_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace jolto {

namespace {

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsFifo(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

FdLine::FdLine(const FdLineSetup& setup)
    : setup_(setup),
      in_tty_(::isatty(setup.in_fd) == 1),
      out_tty_(::isatty(setup.out_fd) == 1),
      out_socket_(IsSocket(setup.out_fd)),
      out_fifo_(IsFifo(setup.out_fd)) {
  if (setup_.telnet) telnet_ = std::make_unique<TelnetCodec>(tx_, rx_);
}

FdLine::~FdLine() {
  ComDeinit();
  if (setup_.owns_fd) ::close(setup_.in_fd);
}

void FdLine::ComInit() {
  if (initialised_) return;
  saved_in_flags_ = ::fcntl(setup_.in_fd, F_GETFL);
  saved_out_flags_ = ::fcntl(setup_.out_fd, F_GETFL);
  ::fcntl(setup_.in_fd, F_SETFL, saved_in_flags_ | O_NONBLOCK);
  ::fcntl(setup_.out_fd, F_SETFL, saved_out_flags_ | O_NONBLOCK);
  termios_saved_ = in_tty_ && ::tcgetattr(setup_.in_fd, &saved_termios_) == 0;
  if (termios_saved_) {
    struct termios raw = saved_termios_;
    ::cfmakeraw(&raw);
    raw.c_cflag |= CREAD;
    // Without CLOCAL the port notices the modem dropping carrier.
    if (setup_.kind == LineKind::kSerial) raw.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    ::tcsetattr(setup_.in_fd, TCSANOW, &raw);
  }
  initialised_ = true;
  if (telnet_ && !offered_) {
    telnet_->Offer();
    offered_ = true;
  }
  Pump();
}

void FdLine::ComDeinit() {
  if (!initialised_) return;
  if (termios_saved_) ::tcsetattr(setup_.in_fd, TCSANOW, &saved_termios_);
  ::fcntl(setup_.in_fd, F_SETFL, saved_in_flags_);
  ::fcntl(setup_.out_fd, F_SETFL, saved_out_flags_);
  initialised_ = false;
}

void FdLine::ComSetFlowControl(uint8_t mask) {
  struct termios t;
  if (!initialised_ || !in_tty_ || ::tcgetattr(setup_.in_fd, &t) != 0) return;
  if (mask & 2) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }
  ::tcsetattr(setup_.in_fd, TCSANOW, &t);
}

size_t FdLine::TransmitRoom() const {
  return tx_.size() < kTransmitBufferSize ? kTransmitBufferSize - tx_.size() : 0;
}

void FdLine::Append(const uint8_t* bytes, size_t n) {
  if (telnet_) {
    telnet_->Send(bytes, n);
  } else {
    tx_.Append(bytes, n);
  }
}

bool FdLine::ComPutNoWait(uint8_t byte) {
  // Nothing more can reach a caller who is gone; taking the byte lets the door's loops move on
  // to their carrier check.
  if (hung_up_) return true;
  size_t framed = telnet_ ? TelnetCodec::FramedSize(byte) : 1;
  if (TransmitRoom() < framed) {
    if (Active()) Flush();
    if (TransmitRoom() < framed) return false;
  }
  Append(&byte, 1);
  // A line end goes out at once, so a caller sees each line even while the door is busy; a
  // descriptor that took nothing last time is tried again by the next wait or query, not by
  // every byte.
  if (Active() && !write_blocked_ && (byte == '\n' || tx_.size() >= kWriteChunk)) Flush();
  return true;
}

size_t FdLine::ComPutBlock(const uint8_t* bytes, size_t n) {
  // Round by round while the descriptor takes what was buffered, so that a block not taken
  // whole always leaves a full buffer behind: the relay's next wait then watches for room.
  // (A single round could stop at a full buffer that its last write then emptied.)
  size_t done = 0;
  while (done < n) {
    // Nothing more can reach a caller who is gone; taking the bytes lets relays move on.
    if (hung_up_) return n;
    if (TransmitRoom() < n - done && Active()) Flush();
    size_t room = TransmitRoom();
    size_t take = 0;
    if (telnet_) {
      for (size_t framed = 0; done + take < n; ++take) {
        framed += TelnetCodec::FramedSize(bytes[done + take]);
        if (framed > room) break;
      }
    } else {
      take = std::min(n - done, room);
    }
    if (take == 0) break;
    Append(bytes + done, take);
    done += take;
  }
  // Small blocks gather into larger writes; the next wait or line query sends what is left.
  if (Active() && tx_.size() >= kBlockWriteChunk) Flush();
  return done;
}

bool FdLine::ComInputEmpty() {
  // Only a read: a screen sent in blocks with a look for a key between them would otherwise
  // make a write of every block.
  if (rx_.empty() && Active()) ReadInput(ReadRoom(), true);
  return rx_.empty();
}

uint8_t FdLine::ComGetChar() {
  if (rx_.empty()) return 0;
  uint8_t b = rx_.front();
  rx_.Consume(1);
  return b;
}

size_t FdLine::ComGetBlock(uint8_t* bytes, size_t n) {
  if (rx_.empty() && Active()) Pump();
  size_t take = std::min(n, rx_.size());
  std::copy_n(rx_.data(), take, bytes);
  rx_.Consume(take);
  return take;
}

bool FdLine::ComCarrier() {
  if (Active()) Pump();
  if (hung_up_) return false;
  if (setup_.kind != LineKind::kSerial) return true;
  int bits = 0;
  return ::ioctl(setup_.in_fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD) != 0;
}

bool FdLine::ComOutputEmpty() {
  if (Active()) Pump();
  return hung_up_ || (tx_.empty() && KernelOutputQueue() == 0);
}

void FdLine::ComPurgeInput() {
  rx_.Clear();
  if (!Active()) return;
  // Telnet's commands still waiting in the kernel must be read and answered, not flushed.
  if (in_tty_ && !telnet_) {
    ::tcflush(setup_.in_fd, TCIFLUSH);
    return;
  }
  int pending = 0;
  if (::ioctl(setup_.in_fd, FIONREAD, &pending) == 0 && pending > 0) {
    ReadInput(static_cast<size_t>(pending), false);
  }
}

void FdLine::ComPurgeOutput() {
  if (telnet_) {
    std::vector<uint8_t> keep = TelnetPurgeKeep(tx_state_, tx_.data(), tx_.size());
    tx_.Clear();
    tx_.Append(keep.data(), keep.size());
    return;
  }
  tx_.Clear();
  if (Active() && out_tty_) ::tcflush(setup_.out_fd, TCOFLUSH);
}

void FdLine::ComBreak(bool on) {
  if (setup_.kind == LineKind::kSerial) ::ioctl(setup_.in_fd, on ? TIOCSBRK : TIOCCBRK);
}

void FdLine::ComSetDtr(bool on) {
  if (setup_.kind == LineKind::kSerial) {
    int bits = TIOCM_DTR;
    ::ioctl(setup_.in_fd, on ? TIOCMBIS : TIOCMBIC, &bits);
  } else if (setup_.kind == LineKind::kSocket && !on && !hung_up_) {
    ::shutdown(setup_.in_fd, SHUT_RDWR);
    LoseCarrier();
  }
}

void FdLine::AddPollItems(std::vector<PollItem>* items) {
  if (!Active()) return;
  bool read = ReadRoom() > 0;
  bool write = !tx_.empty();
  auto add = [items](int fd, bool r, bool w) {
    if (!r && !w) return;
    PollItem item;
    item.fd = fd;
    item.want_read = r;
    item.want_write = w;
    items->push_back(item);
  };
  if (setup_.in_fd == setup_.out_fd) {
    add(setup_.in_fd, read, write);
  } else {
    add(setup_.in_fd, read, false);
    add(setup_.out_fd, false, write);
  }
}

std::vector<int> FdLine::Descriptors() const {
  if (setup_.in_fd == setup_.out_fd) return {setup_.in_fd};
  return {setup_.in_fd, setup_.out_fd};
}

void FdLine::Service() {
  if (Active()) Pump();
}

void FdLine::Pump() {
  ReadInput(ReadRoom(), true);
  Flush();
}

void FdLine::Flush() {
  while (Active() && !tx_.empty()) {
    ssize_t w = out_socket_ ? ::send(setup_.out_fd, tx_.data(), tx_.size(), MSG_NOSIGNAL)
                            : ::write(setup_.out_fd, tx_.data(), tx_.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        write_blocked_ = true;
      } else {
        LoseCarrier();
      }
      return;
    }
    write_blocked_ = false;
    auto written = static_cast<size_t>(w);
    if (telnet_) tx_state_ = TrackTelnetUnits(tx_state_, tx_.data(), written);
    tx_.Consume(written);
  }
}

size_t FdLine::ReadRoom() const {
  size_t room = kReceiveBufferSize > rx_.size() ? kReceiveBufferSize - rx_.size() : 0;
  if (telnet_) {
    // An answer is never longer than the command it answers.
    size_t limit = kTransmitBufferSize + kProtocolSlack;
    room = std::min(room, tx_.size() < limit ? limit - tx_.size() : 0);
  }
  return room;
}

void FdLine::ReadInput(size_t limit, bool keep) {
  uint8_t buf[kReceiveBufferSize];
  while (Active() && limit > 0) {
    size_t want = std::min({limit, sizeof buf, telnet_ ? ReadRoom() : sizeof buf});
    if (want == 0) return;
    ssize_t r = ::read(setup_.in_fd, buf, want);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) LoseCarrier();
      return;
    }
    if (r == 0) {
      LoseCarrier();
      return;
    }
    auto got = static_cast<size_t>(r);
    if (telnet_) {
      telnet_->Receive(buf, got, keep);
    } else if (keep) {
      rx_.Append(buf, got);
    }
    limit -= got;
    if (got < want) return;
  }
}

int FdLine::KernelOutputQueue() const {
  unsigned long request;
  if (out_tty_) {
    request = TIOCOUTQ;
  } else if (out_socket_) {
    request = SIOCOUTQ;
  } else if (out_fifo_) {
    request = FIONREAD;
  } else {
    return 0;
  }
  int queued = 0;
  return ::ioctl(setup_.out_fd, request, &queued) == 0 ? queued : 0;
}

void FdLine::LoseCarrier() {
  hung_up_ = true;
  tx_.Clear();
}

}  // namespace jolto
