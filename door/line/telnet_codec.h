// The telnet protocol of a caller's line, spoken through libtelnet: the door's output framed
// (a 0xFF data byte doubled), the caller's input freed of commands and subnegotiations, with
// CR NUL and CR LF as one CR while the client sends as a network terminal (in binary mode every
// byte is data, as a file transfer needs), the client's option negotiation answered, and the
// size of his window as he reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "door/line/byte_queue.h"

struct telnet_t;
union telnet_event_t;

namespace jolto {

class TelnetCodec {
 public:
  // Framed output and negotiation go to tx, the caller's data to rx; both outlive the codec.
  TelnetCodec(ByteQueue& tx, ByteQueue& rx);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Binary mode both ways, the door echoes, no go-aheads, and the client is asked to report
  // his window's size.
  void Offer();
  void Send(const uint8_t* bytes, size_t n);
  // With keep_data false the caller's data is dropped (a purge) while commands are still
  // answered, so the protocol stays in step.
  void Receive(const uint8_t* bytes, size_t n, bool keep_data);

  static size_t FramedSize(uint8_t byte) { return byte == 0xFF ? 2 : 1; }

  // The rows of the client's window as he last reported them; 0 before he has, and when he
  // reports 0 (a size he does not know).
  uint16_t WindowRows() const { return window_rows_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(const uint8_t* bytes, size_t n);

  ByteQueue& tx_;
  ByteQueue& rx_;
  telnet_t* telnet_;
  bool keep_data_ = true;
  bool after_cr_ = false;       // the last data byte was CR, so a NUL or LF next belongs to it
  bool client_binary_ = false;  // the client has agreed to send in binary mode
  uint16_t window_rows_ = 0;
};

// Where a run of framed output stops: between units, or inside a command. The line keeps this
// for what it has written, because a write can split a command and the rest of it must still go
// whatever is purged.
enum class TelnetUnitState : uint8_t { kBoundary, kAfterIac, kAfterVerb };

TelnetUnitState TrackTelnetUnits(TelnetUnitState state, const uint8_t* bytes, size_t n);

// Of framed bytes not yet sent, following written output that stopped at state: what must
// still go when the output is purged (the rest of a split unit, then every negotiation).
std::vector<uint8_t> TelnetPurgeKeep(TelnetUnitState state, const uint8_t* bytes, size_t n);

}  // namespace jolto
