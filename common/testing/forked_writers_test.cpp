// The forked writers: a writer that fails, or throws, fails the test that ran it.
#include "common/testing/forked_writers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace jolto::testing {
namespace {

TEST(ForkedWritersTest, AWriterThatFailsOrThrowsFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(RunForkedWriters(3, [](int w) { return w == 2 ? 3 : 0; }),
                          "writer 2 ended with status 768");
  EXPECT_NONFATAL_FAILURE(RunForkedWriters(2,
                                           [](int w) {
                                             if (w == 1) throw std::runtime_error("writer");
                                             return 0;
                                           }),
                          "writer 1 ended with status 256");
  RunForkedWriters(4, [](int) { return 0; });
}

}  // namespace
}  // namespace jolto::testing
