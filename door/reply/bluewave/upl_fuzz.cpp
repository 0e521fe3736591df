// libFuzzer target: any bytes as a Blue Wave reply packet's own files (.UPL, .OLC, and an older
// reader's .UPI, .NET and .PDQ) and the texts its records name, read and posted into a scratch
// Hudson base with the duplicate table, the offline configuration and control messages in play.
// Nothing may crash, hang or end the run: a reply packet from outside never makes a fatal error.
//
// An input is a byte whose bits 0 to 4 say which of .UPL, .OLC, .UPI, .NET and .PDQ the packet
// holds, then for each of them in that order a 4-byte little-endian length and that many bytes,
// then the text of 00000.MSG; 00001.MSG holds the text again, cut in half.
//
//   upl_fuzz -max_total_time=30 door/reply/bluewave/upl_corpus
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "door/reply/scratch_run_test_fixture.h"

namespace {

// The next length-prefixed piece of the input; what is left when the length runs past it.
std::string Piece(const uint8_t*& data, size_t& size) {
  if (size < 4) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    data += size;
    size = 0;
    return rest;
  }
  size_t n =
      size_t{data[0]} | (size_t{data[1]} << 8) | (size_t{data[2]} << 16) | (size_t{data[3]} << 24);
  data += 4;
  size -= 4;
  n = n < size ? n : size;
  std::string piece(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jolto::ScratchRun& scratch = jolto::FuzzScratch();
  if (size == 0) return 0;
  const uint8_t present = data[0];
  ++data;
  --size;
  std::map<std::string, std::string> members;
  const char* const own[] = {"BBSID.UPL", "BBSID.OLC", "BBSID.UPI", "BBSID.NET", "BBSID.PDQ"};
  for (size_t i = 0; i < std::size(own); ++i) {
    std::string piece = Piece(data, size);
    if ((present >> i & 1) != 0) members[own[i]] = std::move(piece);
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  members["00000.MSG"] = text;
  members["00001.MSG"] = text.substr(0, text.size() / 2);
  scratch.ProcessBlueWave(members);
  return 0;
}
