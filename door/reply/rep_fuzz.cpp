// libFuzzer target: any bytes as a reply message file, read and posted into a scratch Hudson
// base with the duplicate table, control messages and reply links in play; the bytes after a
// line "\x01HEADERS.DAT\x01", when there is one, are the packet's HEADERS.DAT. Nothing may
// crash, hang or end the run: a reply packet from outside never makes a fatal error.
//
//   rep_fuzz -max_total_time=30 door/reply/rep_corpus
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/reply/scratch_run_test_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jolto::ScratchRun& scratch = jolto::FuzzScratch();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view kHeadersMark = "\x01HEADERS.DAT\x01\n";
  const size_t mark = bytes.find(kHeadersMark);
  std::optional<std::string> headers;
  if (mark != std::string_view::npos) {
    headers = std::string(bytes.substr(mark + kHeadersMark.size()));
  }
  const std::string_view message_file = bytes.substr(0, mark);
  scratch.ProcessAll(std::vector<uint8_t>(message_file.begin(), message_file.end()), std::nullopt,
                     headers);
  return 0;
}
