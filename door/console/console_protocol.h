// The messages between a door's local console and the programs that watch it over the
// console's socket. Each message is a frame: a type byte, a payload length and the payload.
// Every type has strict payload sizes in each direction, and a header is judged before its
// payload is awaited, so a frame that is too large is refused as soon as its first three bytes
// arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/console/local_key.h"
#include "door/console/virtual_screen.h"

namespace jolto {

// What both ends speak; a watcher says which in its hello, the door in its info.
inline constexpr uint8_t kWatchVersion = 1;

// Frame: the type at 0, the payload's length (little-endian word) at 1, the payload at 3.
inline constexpr size_t kFrameType = 0;
inline constexpr size_t kFrameLength = 1;
inline constexpr size_t kFramePayload = 3;

// From a watcher to the door.
enum class WatcherMessage : uint8_t {
  // The first frame, and only the first: the version at 0, the request at 1. Later versions may
  // add bytes after these, up to kMaxHelloLength, so an old door can still say it does not
  // speak them.
  kHello = 1,
  // A key as though typed at the door's local keyboard: the character at 0, the scan code at 1.
  kKey = 2,
};
enum class WatchRequest : uint8_t {
  kList = 1,   // the info only, then the door closes the connection
  kWatch = 2,  // the info, the whole screen, and every change after it
};

// From the door to a watcher.
enum class DoorMessage : uint8_t {
  // The version at 0, the caller's line at 1 (0 the local console, n COMn), the caller's name
  // (code page 437, at most kMaxNameLength bytes) from 2 to the end.
  kInfo = 1,
  // A screen row: its number (1..25) at 0, then its 80 cells as character and attribute.
  kRow = 2,
  // The cursor: column (1..80) at 0, row (1..25) at 1.
  kCursor = 3,
  // The door's screen sounded its bell; no payload.
  kBell = 4,
  // A line for this watcher alone (code page 437, 1..kMaxTextLength bytes).
  kNotice = 5,
  // The door ends this watch; why (0..kMaxTextLength bytes). The connection closes after it.
  kBye = 6,
};

inline constexpr size_t kMaxHelloLength = 16;
inline constexpr size_t kMaxNameLength = 35;
inline constexpr size_t kMaxTextLength = 80;
inline constexpr size_t kRowPayload = 1 + 2 * kScreenColumns;

struct WatchFrame {
  uint8_t type = 0;
  std::string payload;
};

// The payload sizes each direction allows for a type; an unknown type allows none.
using FrameRule = bool (*)(uint8_t type, size_t length);
bool WatcherFrameAllowed(uint8_t type, size_t length);
bool DoorFrameAllowed(uint8_t type, size_t length);

// Cuts frames out of the bytes that arrive, as the rule of their direction allows them.
class FrameReader {
 public:
  enum class Result { kNeedMore, kFrame, kBad };

  explicit FrameReader(FrameRule rule) : rule_(rule) {}
  void Feed(const void* bytes, size_t n);
  // The next whole frame. Once kBad, always kBad: nothing after a bad frame can be trusted.
  Result Next(WatchFrame* frame);
  // Bytes fed and not yet returned in a frame.
  size_t buffered() const { return buf_.size() - at_; }

 private:
  FrameRule rule_;
  std::string buf_;
  size_t at_ = 0;
  bool bad_ = false;
};

struct DoorInfo {
  uint8_t version = kWatchVersion;
  uint8_t line = 0;
  std::string name;
};

std::string HelloFrame(WatchRequest request, uint8_t version = kWatchVersion);
std::string KeyFrame(LocalKey key);
// The name is cut to kMaxNameLength bytes.
std::string InfoFrame(const DoorInfo& info);
std::string RowFrame(const VirtualScreen& screen, int row);
std::string CursorFrame(int column, int row);
std::string BellFrame();
// A notice or a bye; the text is cut to kMaxTextLength bytes (a notice to at least one).
std::string TextFrame(DoorMessage type, std::string_view text);

// What an allowed frame says; nothing when its contents are out of range.
struct WatchHello {
  uint8_t version = 0;
  uint8_t request = 0;
};
WatchHello DecodeHello(const WatchFrame& frame);
// A key is a character, or character 0 with a scan code: (0, 0) is no key.
std::optional<LocalKey> DecodeKey(const WatchFrame& frame);
DoorInfo DecodeInfo(const WatchFrame& frame);

}  // namespace jolto
