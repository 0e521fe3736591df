// libFuzzer target: any bytes as the frames of a watcher (first byte even) or of a door (odd).
// Nothing may crash; a frame is only ever one its direction allows; the same bytes fed at once
// or one by one give the same frames; and a door's frames keep the watcher's cursor on the
// screen.
//
//   console_protocol_fuzz -max_total_time=30 door/console/console_protocol_corpus
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "door/console/console_protocol.h"
#include "door/console/watch_mirror.h"

namespace {

std::vector<jolto::WatchFrame> Frames(jolto::FrameRule rule, const uint8_t* data, size_t size,
                                      size_t chunk) {
  jolto::FrameReader reader(rule);
  std::vector<jolto::WatchFrame> frames;
  bool bad = false;
  for (size_t at = 0; at < size && !bad; at += chunk) {
    reader.Feed(data + at, std::min(chunk, size - at));
    jolto::WatchFrame frame;
    for (;;) {
      const jolto::FrameReader::Result r = reader.Next(&frame);
      if (r == jolto::FrameReader::Result::kNeedMore) break;
      if (r == jolto::FrameReader::Result::kBad) {
        if (reader.Next(&frame) != jolto::FrameReader::Result::kBad) abort();
        bad = true;
        break;
      }
      if (!rule(frame.type, frame.payload.size())) abort();
      frames.push_back(frame);
    }
    if (reader.buffered() > size) abort();
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool from_door = (data[0] & 1) != 0;
  ++data;
  --size;
  const jolto::FrameRule rule = from_door ? jolto::DoorFrameAllowed : jolto::WatcherFrameAllowed;
  const std::vector<jolto::WatchFrame> whole = Frames(rule, data, size, size == 0 ? 1 : size);
  const std::vector<jolto::WatchFrame> bytewise = Frames(rule, data, size, 1);
  if (whole.size() != bytewise.size()) abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    if (whole[i].type != bytewise[i].type || whole[i].payload != bytewise[i].payload) abort();
  }

  jolto::WatchMirror mirror;
  for (const jolto::WatchFrame& frame : whole) {
    if (!from_door) {
      if (frame.type == static_cast<uint8_t>(jolto::WatcherMessage::kHello)) {
        static_cast<void>(jolto::DecodeHello(frame));
      } else if (std::optional<jolto::LocalKey> key = jolto::DecodeKey(frame)) {
        if (key->ch == 0 && key->scan == 0) abort();
      }
      continue;
    }
    std::string text;
    if (mirror.Apply(frame, &text) == jolto::WatchMirror::Outcome::kBad) break;
    const jolto::VirtualScreen& screen = mirror.screen();
    if (screen.CursorColumn() < 1 || screen.CursorColumn() > jolto::kScreenColumns ||
        screen.CursorRow() < 1 || screen.CursorRow() > jolto::kScreenRows ||
        text.size() > jolto::kMaxTextLength) {
      abort();
    }
  }
  return 0;
}
