// The screen kept for drawing it again: from its last erase, across sends that split the erase,
// cut at a line when it grows long, and a teletype's last lines.
#include "door/io/screen_log.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto {
namespace {

TEST(ScreenLogTest, KeepsWhatWasSentSinceTheScreenWasLastErased) {
  ScreenLog log;
  log.Add("old menu\r\n");
  log.Add("\x1b[0;1;37;40m\x1b[2J\x1b[1;1HMain Menu\r\nChoice: ");
  log.Add("1");
  EXPECT_EQ(log.Redraw(true, 24), "\x1b[2J\x1b[1;1HMain Menu\r\nChoice: 1");
  // An erase split between two sends.
  log.Add("\x1b[");
  log.Add("2JNew");
  EXPECT_EQ(log.Redraw(true, 24), "\x1b[2JNew");
}

TEST(ScreenLogTest, ALongScreenKeepsItsLastHalfFromTheStartOfALine) {
  ScreenLog log;
  const std::string line(99, 'x');
  for (int i = 0; i < 200; ++i) log.Add(line + "\n");
  log.Add("prompt? ");
  const std::string kept = log.Redraw(true, 24);
  EXPECT_LE(kept.size(), ScreenLog::kLimit);
  EXPECT_GE(kept.size(), ScreenLog::kLimit / 2 - line.size());
  EXPECT_EQ(kept.substr(0, line.size() + 1), line + "\n");
  EXPECT_TRUE(kept.ends_with("\nprompt? "));
}

TEST(ScreenLogTest, ATeletypeGetsTheLastRowsWithTheLineTheCursorIsOn) {
  ScreenLog log;
  log.Add("one\r\ntwo\r\nthree\r\nEnter a number: 12");
  EXPECT_EQ(log.Redraw(false, 2), "three\r\nEnter a number: 12");
  EXPECT_EQ(log.Redraw(false, 10), "one\r\ntwo\r\nthree\r\nEnter a number: 12");
  EXPECT_EQ(log.Redraw(false, 0), "Enter a number: 12");
  log.Clear();
  EXPECT_EQ(log.Redraw(false, 5), "");
}

}  // namespace
}  // namespace jolto
