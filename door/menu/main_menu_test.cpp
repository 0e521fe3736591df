// The countdown before a caller is logged off after his download.
#include "door/menu/main_menu.h"

#include <gtest/gtest.h>

#include "door/io/caller_test_fixture.h"
#include "door/line/line_test_fixture.h"

namespace jolto::testing {
namespace {

class CountdownTest : public CallerFixture {
 protected:
  void SetUp() override { Connect(); }
};

TEST_F(CountdownTest, TenSecondsCountedOnOneLineThenGoodbye) {
  const uint64_t start = env.MonotonicMs();
  EXPECT_FALSE(LogoffCountdown(io));
  EXPECT_GE(env.MonotonicMs() - start, 10000u);
  EXPECT_EQ(Take("Goodbye!\r\n"),
            "\r\nPress (Esc) to abort (!) to hang-up now..\r\n\r\n"
            "10...9...8...7...6...5...4...3...2...1...0  Goodbye!\r\n");
}

TEST_F(CountdownTest, EscAbortsAndAnExclamationMarkHangsUpAtOnce) {
  struct Case {
    const char* typed;
    bool aborted;
    const char* ending;
  } cases[] = {
      {"x\x1b", true, "10...9...Aborted...Returning to Jolto\r\n"},
      {"!", false, "10...  Goodbye!\r\n"},
  };
  for (const Case& c : cases) {
    caller.Send(c.typed);
    // The keys are counted by the step that finds them: they must be there for the first.
    ASSERT_TRUE(PumpUntil(*real, *line, [&] { return !line->ComInputEmpty(); }));
    EXPECT_EQ(LogoffCountdown(io), c.aborted) << c.typed;
    EXPECT_TRUE(Take(c.ending).ends_with("now..\r\n\r\n" + std::string(c.ending)));
  }
}

TEST_F(CountdownTest, OffLineTheCountStopsAndIsNoAbort) {
  caller.HangUp();
  EXPECT_FALSE(LogoffCountdown(io));
  EXPECT_FALSE(state.OnlineFlag);
}

}  // namespace
}  // namespace jolto::testing
