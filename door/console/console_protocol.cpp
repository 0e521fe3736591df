// Frames between the door's console and its watchers.
#include "door/console/console_protocol.h"

#include "common/coding.h"

namespace jolto {
namespace {

// Hello
constexpr size_t kHelloVersion = 0;
constexpr size_t kHelloRequest = 1;
constexpr size_t kMinHelloLength = kHelloRequest + 1;
// Key
constexpr size_t kKeyChar = 0;
constexpr size_t kKeyScan = 1;
constexpr size_t kKeyLength = kKeyScan + 1;
// Info
constexpr size_t kInfoVersion = 0;
constexpr size_t kInfoLine = 1;
constexpr size_t kInfoName = 2;
// Row
constexpr size_t kRowNumber = 0;
constexpr size_t kRowCells = 1;
// 1 + 2 * 80 = 161 bytes: the layout used here must agree with the size the header announces and
// the frame rule checks.
static_assert(kRowCells + 2 * kScreenColumns == kRowPayload);
// Cursor
constexpr size_t kCursorColumn = 0;
constexpr size_t kCursorRow = 1;
constexpr size_t kCursorLength = kCursorRow + 1;

// The length field has 16 bits. The callers below stay far under that, a row's 161 bytes being the
// longest payload, so the cast loses nothing.
std::string Frame(uint8_t type, std::string_view payload) {
  std::string frame(kFramePayload, '\0');
  frame[kFrameType] = static_cast<char>(type);
  PutU16(reinterpret_cast<uint8_t*>(frame.data()) + kFrameLength,
         static_cast<uint16_t>(payload.size()));
  frame += payload;
  return frame;
}

// Does not check the position: the decoders count on a frame whose length its rule has already
// allowed.
uint8_t Byte(const std::string& payload, size_t at) {
  return static_cast<uint8_t>(payload[at]);
}

}  // namespace

// A type outside the enum matches no case and falls through to the refusal at the end.
bool WatcherFrameAllowed(uint8_t type, size_t length) {
  switch (static_cast<WatcherMessage>(type)) {
    case WatcherMessage::kHello:
      return length >= kMinHelloLength && length <= kMaxHelloLength;
    case WatcherMessage::kKey:
      return length == kKeyLength;
  }
  return false;
}

bool DoorFrameAllowed(uint8_t type, size_t length) {
  switch (static_cast<DoorMessage>(type)) {
    case DoorMessage::kInfo:
      return length >= kInfoName && length <= kInfoName + kMaxNameLength;
    case DoorMessage::kRow:
      return length == kRowPayload;
    case DoorMessage::kCursor:
      return length == kCursorLength;
    case DoorMessage::kBell:
      return length == 0;
    case DoorMessage::kNotice:
      // An empty notice is refused, while a bye may come without a reason.
      return length >= 1 && length <= kMaxTextLength;
    case DoorMessage::kBye:
      return length <= kMaxTextLength;
  }
  return false;
}

void FrameReader::Feed(const void* bytes, size_t n) {
  if (bad_) return;
  // What was returned goes before the buffer grows, so it holds only what is still to come.
  if (at_ > 0) {
    buf_.erase(0, at_);
    at_ = 0;
  }
  buf_.append(static_cast<const char*>(bytes), n);
}

FrameReader::Result FrameReader::Next(WatchFrame* frame) {
  if (bad_) return Result::kBad;
  // Nothing is taken out until a frame is whole. With a part of one, at_ stays put, and the next
  // call reads the header again from the same place.
  if (buffered() < kFramePayload) return Result::kNeedMore;
  const auto* head = reinterpret_cast<const uint8_t*>(buf_.data()) + at_;
  const uint8_t type = head[kFrameType];
  const size_t length = GetU16(head + kFrameLength);
  // Judged on the header alone, before the payload is waited for. Otherwise a false length could
  // make the reader hold up to 65535 bytes for a frame it would refuse anyway.
  if (!rule_(type, length)) {
    bad_ = true;
    buf_.clear();
    at_ = 0;
    return Result::kBad;
  }
  if (buffered() < kFramePayload + length) return Result::kNeedMore;
  frame->type = type;
  // The payload is copied out, so the frame stays valid when a later Feed erases the bytes behind
  // at_.
  frame->payload.assign(buf_, at_ + kFramePayload, length);
  at_ += kFramePayload + length;
  return Result::kFrame;
}

std::string HelloFrame(WatchRequest request, uint8_t version) {
  std::string payload(kMinHelloLength, '\0');
  payload[kHelloVersion] = static_cast<char>(version);
  payload[kHelloRequest] = static_cast<char>(request);
  return Frame(static_cast<uint8_t>(WatcherMessage::kHello), payload);
}

std::string KeyFrame(LocalKey key) {
  std::string payload(kKeyLength, '\0');
  payload[kKeyChar] = static_cast<char>(key.ch);
  payload[kKeyScan] = static_cast<char>(key.scan);
  return Frame(static_cast<uint8_t>(WatcherMessage::kKey), payload);
}

std::string InfoFrame(const DoorInfo& info) {
  std::string payload(kInfoName, '\0');
  payload[kInfoVersion] = static_cast<char>(info.version);
  payload[kInfoLine] = static_cast<char>(info.line);
  payload += info.name.substr(0, kMaxNameLength);
  return Frame(static_cast<uint8_t>(DoorMessage::kInfo), payload);
}

std::string RowFrame(const VirtualScreen& screen, int row) {
  std::string payload(kRowPayload, '\0');
  payload[kRowNumber] = static_cast<char>(row);
  for (int column = 1; column <= kScreenColumns; ++column) {
    const Cell& cell = screen.At(column, row);
    // Two bytes a cell after the row number: column 1 is at 1 and 2, column 80 at 159 and 160, the
    // last bytes of the payload.
    const size_t at = kRowCells + 2 * static_cast<size_t>(column - 1);
    payload[at] = static_cast<char>(cell.ch);
    payload[at + 1] = static_cast<char>(cell.attr);
  }
  return Frame(static_cast<uint8_t>(DoorMessage::kRow), payload);
}

std::string CursorFrame(int column, int row) {
  std::string payload(kCursorLength, '\0');
  payload[kCursorColumn] = static_cast<char>(column);
  payload[kCursorRow] = static_cast<char>(row);
  return Frame(static_cast<uint8_t>(DoorMessage::kCursor), payload);
}

std::string BellFrame() {
  return Frame(static_cast<uint8_t>(DoorMessage::kBell), {});
}

std::string TextFrame(DoorMessage type, std::string_view text) {
  std::string payload(text.substr(0, kMaxTextLength));
  // DoorFrameAllowed refuses a notice without a payload, and one refused frame ends the reader for
  // good, so an empty notice is sent as one blank.
  if (payload.empty() && type == DoorMessage::kNotice) payload = " ";
  return Frame(static_cast<uint8_t>(type), payload);
}

WatchHello DecodeHello(const WatchFrame& frame) {
  // Reads the first two bytes and ignores the rest, so a longer hello from a later version still
  // gives its version and request.
  return {Byte(frame.payload, kHelloVersion), Byte(frame.payload, kHelloRequest)};
}

std::optional<LocalKey> DecodeKey(const WatchFrame& frame) {
  const LocalKey key{Byte(frame.payload, kKeyChar), Byte(frame.payload, kKeyScan)};
  if (key.ch == 0 && key.scan == 0) return std::nullopt;
  return key;
}

DoorInfo DecodeInfo(const WatchFrame& frame) {
  // The rule allows no info shorter than two bytes, which substr needs: it throws when the start
  // lies past the end. At exactly two bytes the name is empty.
  return {Byte(frame.payload, kInfoVersion), Byte(frame.payload, kInfoLine),
          frame.payload.substr(kInfoName)};
}

}  // namespace jolto
