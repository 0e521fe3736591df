// Telnet through libtelnet's state tracker, which answers negotiation by the Q method from the
// option table below.
#include "door/line/telnet_codec.h"

#include <libtelnet.h>

#include <cstring>

namespace jolto {

namespace {

// Joins libtelnet to two byte queues. Offer, Send and Receive call into the library, which calls
// OnEvent back before they return; framed output and answers then go to tx_, and the caller's data
// passes through Data to rx_. This table says, for each option, whether this side will perform it
// and whether the client may, and ends at -1. The two functions after the class's methods use no
// codec: they walk bytes already framed, to tell where a write stopped and what a purge must keep.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
// A window size report: columns, then rows, each a 16-bit number, high byte first.
constexpr size_t kNawsSize = 4;

bool IsVerb(uint8_t b) {
  return b == TELNET_WILL || b == TELNET_WONT || b == TELNET_DO || b == TELNET_DONT;
}

}  // namespace

// The library holds this as its callback argument, so the codec must stay at one address for its
// lifetime.
TelnetCodec::TelnetCodec(ByteQueue& tx, ByteQueue& rx)
    : tx_(tx), rx_(rx), telnet_(telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this)) {}

TelnetCodec::~TelnetCodec() {
  telnet_free(telnet_);
}

void TelnetCodec::Offer() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

void TelnetCodec::Send(const uint8_t* bytes, size_t n) {
  telnet_send(telnet_, reinterpret_cast<const char*>(bytes), n);
}

void TelnetCodec::Receive(const uint8_t* bytes, size_t n, bool keep_data) {
  // Data reads the flag during telnet_recv, and it goes back to true afterwards so that a purge
  // covers this one call.
  keep_data_ = keep_data;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), n);
  keep_data_ = true;
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* codec = static_cast<TelnetCodec*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      codec->Data(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_SEND:
      codec->tx_.Append(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) {
        codec->client_binary_ = event->type == TELNET_EV_WILL;
        // A CR from before the mode change must not swallow a NUL or LF sent after it.
        codec->after_cr_ = false;
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == TELNET_TELOPT_NAWS && event->sub.size == kNawsSize) {
        const auto* p = reinterpret_cast<const uint8_t*>(event->sub.buffer);
        // Rows bytes 1 and 44 give 1 * 256 + 44 = 300. A report of another size leaves the last
        // value standing.
        codec->window_rows_ = static_cast<uint16_t>(p[2] << 8 | p[3]);
      }
      break;
    default:
      // Other commands, subnegotiations and protocol errors are the line's own business.
      break;
  }
}

void TelnetCodec::Data(const uint8_t* bytes, size_t n) {
  if (client_binary_) {
    if (keep_data_) rx_.Append(bytes, n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    // Clearing the flag here means one CR absorbs one byte: CR CR LF LF comes out as CR CR LF.
    if (after_cr_ && (b == 0 || b == '\n')) {
      after_cr_ = false;
      continue;
    }
    // Tracked even while data is dropped, so a purge that ends between CR and LF leaves no stray
    // LF.
    after_cr_ = b == '\r';
    if (keep_data_) rx_.Push(b);
  }
}

TelnetUnitState TrackTelnetUnits(TelnetUnitState state, const uint8_t* bytes, size_t n) {
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + n;
  while (p < end) {
    switch (state) {
      case TelnetUnitState::kBoundary: {
        const void* iac = std::memchr(p, TELNET_IAC, static_cast<size_t>(end - p));
        if (iac == nullptr) return state;
        p = static_cast<const uint8_t*>(iac) + 1;
        state = TelnetUnitState::kAfterIac;
        break;
      }
      case TelnetUnitState::kAfterIac:
        // A doubled 0xFF ends here, as its second byte is no verb. After 255, 251 the option byte
        // is still due.
        state = IsVerb(*p++) ? TelnetUnitState::kAfterVerb : TelnetUnitState::kBoundary;
        break;
      case TelnetUnitState::kAfterVerb:
        ++p;
        state = TelnetUnitState::kBoundary;
        break;
    }
  }
  return state;
}

std::vector<uint8_t> TelnetPurgeKeep(TelnetUnitState state, const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> keep;
  size_t i = 0;
  // The rest of the unit a write split.
  while (i < n && state != TelnetUnitState::kBoundary) {
    // One byte at a time, to stop exactly where the split unit ends.
    state = TrackTelnetUnits(state, bytes + i, 1);
    keep.push_back(bytes[i++]);
  }
  while (i < n) {
    if (bytes[i] != TELNET_IAC || i + 1 >= n) {
      ++i;
    } else if (IsVerb(bytes[i + 1])) {
      // A negotiation cut short by the end of the buffer keeps the bytes it has.
      size_t unit = i + 3 <= n ? 3 : n - i;
      keep.insert(keep.end(), bytes + i, bytes + i + unit);
      i += unit;
    } else {
      // Drops a doubled 0xFF as a pair, so its second byte is not taken for the start of a
      // command.
      i += 2;
    }
  }
  return keep;
}

}  // namespace jolto
