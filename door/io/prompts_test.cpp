// The prompts with a caller on a pseudo-terminal: what the caller sees and what his keys do.
#include "door/io/prompts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/io/caller_test_fixture.h"
#include "door/line/line_test_fixture.h"

namespace jolto::testing {
namespace {

// A caller is on line before each test starts. Where the keys can be sent ahead, the prompt is
// called directly; where the question must be seen first, the prompt runs inside Door, the test
// takes the question, answers it, and calls Finish before it looks at the result.
class PromptTest : public CallerFixture {
 protected:
  void SetUp() override { Connect(); }
};

// In the third case the value is true and the keys are "xn": x is passed over, n makes the value
// false, and the caller sees "No".
TEST_F(PromptTest, AskYesNoOffersTheCurrentValueAndTakesYNOrEnter) {
  struct Case {
    bool value;
    const char* keys;  // typed once the question is up; x is no answer
    const char* offer;
    bool want;
    const char* shown;
  } cases[] = {
      {true, "\r", " (Yes/No/Enter=Yes): ", true, "Yes"},
      {false, "\r", " (Yes/No/Enter=No): ", false, "No"},
      {true, "xn", " (Yes/No/Enter=Yes): ", false, "No"},
      {false, "y", " (Yes/No/Enter=No): ", true, "Yes"},
  };
  int n = 0;
  for (const Case& c : cases) {
    bool value = c.value;
    // The number gives each round a question of its own, so what is awaited cannot be mistaken for
    // an earlier round's text.
    const std::string question = "Question " + std::to_string(++n);
    Door([&] { AskYesNo(io, question, &value, ChoiceMode::kAsk); });
    // Without ANSI the question stands below two blank lines and one more.
    EXPECT_TRUE(Take(question + c.offer).ends_with("\r\n\r\n\r\n" + question + c.offer));
    caller.Send(c.keys);
    Finish();
    EXPECT_EQ(value, c.want) << c.keys;
    // The echo is the word for the answer, not the key typed, and Enter shows the word for the
    // value it keeps.
    EXPECT_EQ(Take(std::string(c.shown) + "\r\n\r\n"), std::string(c.shown) + "\r\n\r\n");
  }
}

TEST_F(PromptTest, AskYesNoOnAnAnsiScreenClearsItAndHereDoesNot) {
  SetTerminal([](CallerTerminal& t) { t.Ansi = true; });
  bool value = true;
  Door([&] { AskYesNo(io, "Flag Messages as read", &value, ChoiceMode::kAsk); });
  EXPECT_EQ(Take(": "),
            "\x1b[40m\x1b[1H\x1b[2J\r\n\x1b[0;1;37;40m"
            "Flag Messages as read (Yes/No/Enter=Yes): ");
  caller.Send("\r");
  Finish();
  // Takes the echo of the first answer, so that the next text taken begins with the second
  // question.
  Take("Yes\r\n\r\n");

  Door([&] { AskYesNoHere(io, "Do You Want This Packet", &value, ChoiceMode::kAsk); });
  EXPECT_EQ(Take(": "), "\r\n\x1b[0;1;37;40mDo You Want This Packet (Yes/No/Enter=Yes): ");
  caller.Send("n");
  Finish();
  EXPECT_FALSE(value);
  // The first question and its answer are still on the caller's screen, which a clearing by the
  // second would have wiped.
  EXPECT_TRUE(caller.WaitForText("Flag Messages as read (Yes/No/Enter=Yes): Yes")) << Screen();
}

TEST_F(PromptTest, AskYesNoWithoutTheCallersChoiceNeitherWaitsNorChanges) {
  // Typed ahead on purpose: a prompt that read a key here would take the N and turn the value
  // false.
  caller.Send("N");
  // Both modes leave the value true. Even kNo is a refusal to change it, not an answer of No.
  for (ChoiceMode mode : {ChoiceMode::kYes, ChoiceMode::kNo}) {
    bool value = true;
    AskYesNo(io, "Include New Files List", &value, mode);
    EXPECT_TRUE(value);
    EXPECT_EQ(Take("option\r\n\r\n"),
              "\r\n\r\n\r\nSysop does not allow changing this option\r\n\r\n");
  }
  uint8_t key = 0;
  EXPECT_TRUE(io.WaitKey(&key, false)) << "the typed key is still there";
  EXPECT_EQ(key, 'N');
}

TEST_F(PromptTest, OffLineTheAnswersAreTheDefaults) {
  bool value = true;
  int32_t number = 0;
  // The number and the choice start out different from the answers expected, so a prompt that set
  // nothing would fail the test.
  uint8_t choice = 1;
  // The first prompt is already waiting when the line drops; the other two begin with the caller
  // gone and must return without waiting.
  Door([&] {
    AskYesNo(io, "Include Bulletins", &value, ChoiceMode::kAsk);
    number = AskNumber(io, "Maximum msgs per packet", 0, 2000, 100);
    choice = WaitChoice(io, "YN\r");
  });
  Take("(Yes/No/Enter=Yes): ");
  caller.HangUp();
  Finish();
  EXPECT_FALSE(state.OnlineFlag);
  EXPECT_TRUE(value);
  EXPECT_EQ(number, 100);
  EXPECT_EQ(choice, 0);
}

TEST_F(PromptTest, AskNumberSaysWhatIsWrongAndAsksAgain) {
  // The default stands in the question itself, and the question comes again in full after each
  // refused answer.
  const std::string q = "Maximum msgs per packet (Enter) = 100 ? ";
  struct Case {
    const char* typed;
    int32_t max;
    int32_t want;
    std::string shown;
  } cases[] = {
      {" 42 \r", 2000, 42, q + " 42 \r\n"},
      {"\r", 2000, 100, q + "\r\n"},
      {"4a\r\r", 2000, 100, q + "4a\r\nInvalid numeric value\r\n\r\n" + q + "\r\n"},
      {"2001\r7\r", 2000, 7, q + "2001\r\nMust be less or equal to 2000\r\n\r\n" + q + "7\r\n"},
      {"-1\r0\r", 2000, 0, q + "-1\r\nMust be larger or equal to 0\r\n\r\n" + q + "0\r\n"},
      {"123456\r", 99999, 12345, q + "12345\r\n"},  // the sixth key is not taken
  };
  for (const Case& c : cases) {
    // The keys go ahead of the call, so each case needs an Enter for every time the question is
    // asked: in "4a\r\r" the first ends the refused answer and the second takes the default of
    // 100.
    caller.Send(c.typed);
    EXPECT_EQ(AskNumber(io, "Maximum msgs per packet", 0, c.max, 100), c.want) << c.typed;
    EXPECT_EQ(Take(c.shown), c.shown);
  }
}

TEST_F(PromptTest, InputLineEditsWithEchoAndKeepsToItsLength) {
  // Traced with a limit of 4: a and b are taken, the bell is ignored, the backspace removes b,
  // then c, d and e fill the line and f is refused.
  caller.Send("ab\x07\bcdef\r");
  EXPECT_EQ(io.InputLine("", 4), "acde");
  EXPECT_EQ(io.LineCount(), 1);
  EXPECT_EQ(Take("cde\r\n"), "ab\b \bcde\r\n");

  // Two backspaces cut "kept" to "ke" and x makes it "kex". Each one sends backspace, blank,
  // backspace to wipe the character on the caller's screen.
  caller.Send("\b\bx\r");
  EXPECT_EQ(io.InputLine("kept", 10), "kex") << "the initial text is edited, not echoed again";
  EXPECT_EQ(Take("x\r\n"), "\b \b\b \bx\r\n");

  caller.Send("\b\r");
  EXPECT_EQ(io.InputLine("", 5), "");
  EXPECT_EQ(Take("\r\n"), "\r\n") << "backspace on nothing sends nothing";
}

TEST_F(PromptTest, PressEnterWaitsForEnterAlone) {
  caller.Send("q \x1b\r");
  PressEnter(io);
  // The exact match also shows that the ignored keys are not echoed.
  EXPECT_EQ(Take("Continue\r\n"), "Press Enter to Continue\r\n");
  uint8_t key = 0;
  EXPECT_FALSE(io.GetKey(&key)) << "every key up to Enter was taken";
}

TEST_F(PromptTest, WaitChoiceUpperCasesAndTakesOnlyItsKeys) {
  // The x and the 1 are passed over; y matches the Y of the set once it is upper-cased.
  caller.Send("x1y");
  EXPECT_EQ(WaitChoice(io, "YN\r"), 'Y');
  caller.Send("\r");
  EXPECT_EQ(WaitChoice(io, "YN\r"), '\r');
}

// A terminal of today: Backspace sends DEL, the cursor keys send ESC [ A and the like (ESC O A
// in application mode). DEL edits as Backspace does, and no letter of a cursor key is a key.
TEST_F(PromptTest, DelIsBackspaceAndCursorKeysAreNoKeysAtEveryKindOfPrompt) {
  const struct {
    const char* what;
    const char* typed;
    std::function<std::string()> prompt;
    std::string want;
    std::string echo;  // what the caller saw of his typing, up to the prompt's end
  } cases[] = {
      {"line input",
       "ab\x1b[Dc\x7f\x7f"
       "d\x1bOC\r",
       [&] { return io.InputLine("", 10); }, "ad", "abc\b \b\b \bd\r\n"},
      {"a number",
       "12\x7f"
       "5\x1b[A\r",
       [&] { return std::to_string(AskNumber(io, "Maximum", 0, 2000, 100)); }, "15",
       "Maximum (Enter) = 100 ? 12\b \b5\r\n"},
      {"a choice among the cursor keys' letters",
       "\x1b[A\x1b[B\x1bOC\x1bOD\x7f"
       "c",
       [&] { return std::string(1, static_cast<char>(WaitChoice(io, "ABCD"))); }, "C", ""},
      {"Enter alone", "\x1b[B\x7f\r",
       [&] {
         PressEnter(io);
         return std::string("done");
       },
       "done", "Press Enter to Continue\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    caller.Send(c.typed);
    EXPECT_EQ(c.prompt(), c.want);
    if (!c.echo.empty()) {
      EXPECT_EQ(Take(c.echo), c.echo);
    }
    uint8_t key = 0;
    EXPECT_FALSE(io.GetKey(&key)) << "every key was taken";
  }
}

// An Esc is the Esc key only once nothing has followed it for its moment; a cursor key that
// starts with one is no Esc.
TEST_F(PromptTest, AnEscAloneIsTheEscKeyOnceItsMomentIsOver) {
  caller.Send("\x1b");
  const uint64_t start = env.MonotonicMs();
  EXPECT_EQ(WaitChoice(io, "\x1b"), 27);
  EXPECT_GE(env.MonotonicMs() - start, CallerKeys::kEscapeWaitMs);
  EXPECT_LT(env.MonotonicMs() - start, CallerKeys::kEscapeWaitMs + 100) << "not a whole wait later";
  caller.Send("\x1b[Aq");
  EXPECT_EQ(WaitChoice(io, "\x1bQ"), 'Q');
  // A moment that went by while the door was busy elsewhere ends the next wait at once.
  caller.Send("\x1b");
  io.Wait(CallerIo::kMaxWaitMs);
  env.SkipMs(CallerKeys::kEscapeWaitMs + 100);
  const uint64_t late = env.MonotonicMs();
  io.Wait(CallerIo::kMaxWaitMs);
  EXPECT_LT(env.MonotonicMs() - late, CallerKeys::kEscapeWaitMs);
  EXPECT_EQ(WaitChoice(io, "\x1b"), 27);
  // Nor does an Esc left waiting through a pause make its waits spin.
  caller.Send("\x1b");
  const int polls = env.polls;
  io.PauseMs(2000);
  EXPECT_LT(env.polls - polls, 10);
  EXPECT_EQ(WaitChoice(io, "\x1b"), 27);
}

TEST_F(PromptTest, ShowSettingAndShowChoiceColourTheirParts) {
  SetTerminal([](CallerTerminal& t) { t.Ansi = true; });
  ShowSetting(io, "Bulletins: ", "Yes");
  ShowChoice(io, 'Z', " ZIP");
  // The blank before ZIP comes from the text passed in, and nothing follows it because a choice
  // does not end its line.
  EXPECT_EQ(Take(" ZIP"),
            "\x1b[0;1;32;40mBulletins: \x1b[0;1;36;40mYes\r\n"
            "\x1b[0;1;34;40m(\x1b[0;1;36;40mZ\x1b[0;1;34;40m)\x1b[0;36;40m ZIP");
}

// The countdown before a caller is logged off after his download.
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
