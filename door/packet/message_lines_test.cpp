// Line rules of exported text: line ends, wrapping and control lines.
#include "door/packet/message_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace jolto {
namespace {

// Compares the splitter's output and the month names with exact expected values. Split sends a
// text through three splitters (whole, in single bytes, and after other texts) and returns the
// lines; ControlLines does so whole and in single bytes with a control sink set, and uses Split to
// check that the ordinary lines are unchanged. Letters makes the long texts and is declared here
// because Split needs it before its definition.
std::string Letters(size_t n);

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> whole;
  MessageLineSplitter at_once([&](std::string_view line) { whole.emplace_back(line); });
  at_once.Put(text);
  at_once.Finish();
  // Byte by byte gives the same: no rule may depend on seeing a line in one piece.
  std::vector<std::string> bytewise;
  MessageLineSplitter by_byte([&](std::string_view line) { bytewise.emplace_back(line); });
  // Each view covers a loop variable that is gone after the call, so this also fails if the
  // splitter keeps a view instead of its own copy.
  for (char c : text) by_byte.Put(std::string_view(&c, 1));
  by_byte.Finish();
  EXPECT_EQ(whole, bytewise);
  // One that has finished other texts, a held line and a control line left open in them, gives
  // the same: a packet's writer may keep one for all its messages.
  std::vector<std::string> after;
  MessageLineSplitter reused([&](std::string_view line) { after.emplace_back(line); });
  for (const std::string& before : {std::string("Hi\r\x01open"), Letters(88)}) {
    reused.Put(before);
    reused.Finish();
  }
  // Drops the lines of the earlier texts; the splitter itself is deliberately not reset.
  after.clear();
  reused.Put(text);
  reused.Finish();
  EXPECT_EQ(whole, after);
  return whole;
}

struct ControlLineList : MessageLineSplitter::ControlSink {
  void ControlLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// The control lines handed over, the text put at once and byte by byte.
std::vector<std::string> ControlLines(const std::string& text) {
  // Slot 0 takes the control lines of the whole text, slot 1 those of the single bytes. The vector
  // keeps its size, so the pointers given to the splitters stay valid.
  std::vector<ControlLineList> got(2);
  for (size_t piece : {text.size(), size_t{1}}) {
    std::vector<std::string> lines;
    MessageLineSplitter splitter([&](std::string_view line) { lines.emplace_back(line); });
    splitter.SetControlSink(&got[piece == 1 ? 1 : 0]);
    for (size_t at = 0; at < text.size(); at += std::max<size_t>(piece, 1)) {
      splitter.Put(std::string_view(text).substr(at, piece));
    }
    splitter.Finish();
    EXPECT_EQ(lines, Split(text)) << "the text is as without the control sink";
  }
  EXPECT_EQ(got[0].lines, got[1].lines);
  return got[0].lines;
}

// The line feed before PID must not hide the character 1 behind it, the one inside "Mid" is
// ordinary text, 100 letters arrive unwrapped, a lone character 1 gives an empty line, and "last"
// is handed over by Finish.
TEST(MessageLinesTest, ControlLinesGoWholeToTheControlSink) {
  EXPECT_EQ(ControlLines("\x01MSGID: 1:2/3 4\rHi\r\n\x01PID: X\rMid\x01line\r" + Letters(100) +
                         "\r\x01" + Letters(100) + "\r\x01\r\x01last"),
            (std::vector<std::string>{"MSGID: 1:2/3 4", "PID: X", Letters(100), "", "last"}));
}

// The run has no blanks, and the alphabet goes on across a cut, so a lost or doubled character
// shows in the comparison.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST(MessageLinesTest, LineRules) {
  // The blank is the 70th of 100 characters: it stays at the end of the first line, and the 30
  // letters after it form the second.
  std::string blank_at_70 = Letters(69) + " " + Letters(30);
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"carriage returns end lines", "one\rtwo\rthree", {"one", "two", "three"}},
      {"line feeds and soft returns vanish",
       "a\nb\x8D"
       "c\r",
       {"abc"}},
      {"an empty line is one blank", "a\r\rb\r", {"a", " ", "b"}},
      {"no blank: cut at 58", Letters(100) + "\r", {Letters(58), Letters(100).substr(58)}},
      {"cut after the last blank up to 78",
       blank_at_70 + "\r",
       {blank_at_70.substr(0, 70), blank_at_70.substr(70)}},
      {"exactly 78 stays whole", Letters(78) + "\r", {Letters(78)}},
      {"a line without end still comes out", "last words", {"last words"}},
      {"zero bytes are ignored", std::string("a\0b\r", 4), {"ab"}},
      {"ignored bytes inside long runs",
       std::string("abcdefghij\nklmnopq\x8Drstuvw\0xyz\tend of it\r\n0123456789abcdef\r", 58),
       {"abcdefghijklmnopqrstuvwxyz\tend of it", "0123456789abcdef"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.lines) << c.name;
}

// With cuts at 58 the 300 letters would shrink to 242, 184, 126 and 68, giving five lines; the
// test itself asks only that no line passes 78 and that nothing is lost.
TEST(MessageLinesTest, VeryLongLineIsCutRepeatedly) {
  std::string text = Letters(300);
  std::vector<std::string> lines = Split(text + "\r");
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 78u);
    joined += line;
  }
  EXPECT_EQ(joined, text);
}

TEST(MessageLinesTest, ControlLinesAreDroppedWholeHoweverLong) {
  // At 282 characters with blanks inside, this would be wrapped as ordinary text, and the later
  // pieces would no longer begin with character 1.
  std::string kludge =
      "\x01"
      "PATH: " +
      std::string(120, '1') + " 2/3 " + Letters(150);
  EXPECT_EQ(Split(kludge + "\rbody\r\x01MSGID: 1:2/3 abc\rend\r"),
            (std::vector<std::string>{"body", "end"}));
  // No carriage return ends this one, so Finish has to drop it.
  EXPECT_EQ(Split("\x01"
                  "SEEN-BY: " +
                  Letters(200)),
            std::vector<std::string>{});
  // Character 1 inside a line is text.
  EXPECT_EQ(Split("a\x01z\r"), std::vector<std::string>{"a\x01z"});
}

TEST(MonthNameTest, ByTheFirstTwoCharacters) {
  EXPECT_EQ(MonthName("01-02-03"), "Jan");
  EXPECT_EQ(MonthName("12-31-99"), "Dec");
  // One below and one above the range, a second character that is no digit, and two texts too
  // short to hold a month.
  for (const char* bad : {"00-01-92", "13-01-92", "1--01-92", "", "x"}) {
    EXPECT_EQ(MonthName(bad), "???") << bad;
  }
}

}  // namespace
}  // namespace jolto
