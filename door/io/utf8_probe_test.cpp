// The question to the caller's terminal at start-up: a terminal that reads UTF-8, one that does
// not, one that answers what it should not, and one that says nothing at all.
#include "door/io/utf8_probe.h"

#include <gtest/gtest.h>

#include "door/io/caller_test_fixture.h"

namespace jolto::testing {
namespace {

class Utf8ProbeTest : public CallerFixture {
 protected:
  void SetUp() override { Connect(); }

  // The probe, beside the test; how it came out and how long it took on the door's clock.
  Utf8Answer Probe(uint64_t* took_ms = nullptr) {
    Utf8Answer answer = Utf8Answer::kSilent;
    const uint64_t start = env.MonotonicMs();
    Door([&] { answer = ProbeUtf8(io); });
    // The question has been put, and erased again.
    EXPECT_EQ(Take("\x1b[K"), "\x1b[6n\xc3\xa9\x1b[6n\r\x1b[K");
    Finish();
    if (took_ms != nullptr) *took_ms = env.MonotonicMs() - start;
    return answer;
  }
};

TEST_F(Utf8ProbeTest, ATerminalThatReadsUtf8MovesOneColumnAndIsLeftAsItWas) {
  EXPECT_EQ(Probe(), Utf8Answer::kUtf8);
  EXPECT_TRUE(caller.WaitFor([&] { return caller.CursorColumn() == 1; }));
  EXPECT_EQ(caller.Row(1), std::string(80, ' ')) << "nothing of the question stays on the screen";
}

TEST_F(Utf8ProbeTest, ATerminalOfOneByteACharacterMovesTwo) {
  caller.SetUtf8(false);
  EXPECT_EQ(Probe(), Utf8Answer::kNotUtf8);
}

TEST_F(Utf8ProbeTest, ATerminalThatAnswersNothingHoldsTheCallerTwoSecondsAtMost) {
  caller.SetAnswers(false);
  uint64_t took = 0;
  EXPECT_EQ(Probe(&took), Utf8Answer::kSilent);
  EXPECT_GE(took, kUtf8ProbeWaitMs);
  EXPECT_LT(took, kUtf8ProbeWaitMs + 100);
}

TEST_F(Utf8ProbeTest, AnswersThatShowNoColumnMovedAreNoUtf8AndKeysTypedMeanwhileAreDropped) {
  // Answered by hand, on the real clock: a key, a report without a column, then two reports of
  // one place.
  env.SetRealSleep(true);
  caller.SetAnswers(false);
  Utf8Answer answer = Utf8Answer::kSilent;
  Door([&] { answer = ProbeUtf8(io); });
  Take("\x1b[6n\xc3\xa9\x1b[6n");
  caller.Send("x\x1b[5R\x1b[3;7R\x1b[3;7R");
  Finish();
  EXPECT_EQ(answer, Utf8Answer::kNotUtf8);
  uint8_t key = 0;
  EXPECT_FALSE(io.GetKey(&key));
}

TEST_F(Utf8ProbeTest, WithoutALineNothingIsAsked) {
  state.RemotePort = 0;
  EXPECT_EQ(ProbeUtf8(io), Utf8Answer::kSilent);
  EXPECT_EQ(caller.received(), "");
}

}  // namespace
}  // namespace jolto::testing
