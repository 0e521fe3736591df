// libFuzzer target: any bytes as a reply message file, read and posted into a scratch Hudson
// base with the duplicate table and control messages in play. Nothing may crash, hang or end
// the run: a reply file from outside never makes a fatal error.
//
//   rep_fuzz -max_total_time=30 door/reply/rep_corpus
#include <cstddef>
#include <cstdint>
#include <vector>

#include "door/reply/scratch_run_test_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jolto::FuzzScratch().Process(std::vector<uint8_t>(data, data + size));
  return 0;
}
