/*
 * Writes small texts to a temporary file and checks how LineReader splits them. The tests of line
 * ends, long lines and buffer fills collect their lines through LinesOf, while those of the
 * line-read flag and of open and close failures drive a reader directly. Injected faults play the
 * part of a file that is held for a while and of a close that fails.
 */
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::TempDir;
using testing::TestHost;
using testing::WriteText;

class LineReaderTest : public ::testing::Test {
 protected:
  // Every line ReadLine gives until the line-read flag drops.
  std::vector<std::string> LinesOf(const std::string& text) {
    WriteText(dir.File("list.txt"), text);
    LineReader reader(t.host);
    EXPECT_TRUE(reader.Open(dir.File("list.txt")));
    std::vector<std::string> lines;
    for (;;) {
      std::string line = reader.ReadLine();
      // The flag ends the loop, not an empty string, since a lone carriage return is a valid empty
      // line.
      if (!reader.LineRead()) {
        EXPECT_EQ(line, "");
        break;
      }
      lines.push_back(line);
    }
    reader.Close();
    return lines;
  }

  TempDir dir;
  TestHost t;
};

TEST_F(LineReaderTest, LineEnds) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(LinesOf("one\r\ntwo\r\n"), (Lines{"one", "two"}));
  EXPECT_EQ(LinesOf("one\rtwo\r"), (Lines{"one", "two"}));
  EXPECT_EQ(LinesOf("one\r\n\r\nlast"), (Lines{"one", "", "last"}));
  EXPECT_EQ(LinesOf("a\nb\r"), (Lines{"ab"})) << "a line feed alone ends nothing";
  // The explicit length 8 keeps the zero byte, where a plain literal would stop after "one".
  EXPECT_EQ(LinesOf(std::string("one\0two\r", 8)), (Lines{"one", "two"}));
  EXPECT_EQ(LinesOf(""), Lines{});
}

TEST_F(LineReaderTest, AnEmptyLineWithoutCarriageReturnIsNotALine) {
  WriteText(dir.File("t.txt"), std::string("\0x\r", 3));
  LineReader reader(t.host);
  ASSERT_TRUE(reader.Open(dir.File("t.txt")));
  EXPECT_TRUE(reader.LineRead()) << "the file holds bytes";
  // The leading zero byte ends the line before any character is found, so the flag drops although
  // more text follows. A dropped flag therefore does not prove the end of the file.
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_FALSE(reader.LineRead());
  EXPECT_EQ(reader.ReadLine(), "x");
  EXPECT_TRUE(reader.LineRead());
  reader.Close();
}

TEST_F(LineReaderTest, LongLinesAreCutAt255) {
  // The 255 b's reach the limit before their carriage return is read; the next call meets it first
  // and gives an empty line.
  std::string text = std::string(300, 'a') + "\r\n" + std::string(255, 'b') + "\r\nc\r\n";
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{std::string(255, 'a'), std::string(45, 'a'),
                                                     std::string(255, 'b'), "", "c"}));
}

TEST_F(LineReaderTest, LinesRunAcrossBufferFills) {
  // Lengths chosen so that line ends, and the CR LF pairs themselves, straddle the 1024-byte
  // boundaries of the buffer.
  std::vector<std::string> expected;
  std::string text;
  for (size_t n = 0; text.size() < 5000; ++n) {
    // Lengths run 1, 38, 75 and so on, and stay within 1 to 200, so the 255-character cut never
    // interferes.
    std::string line(1 + (n * 37) % 200, static_cast<char>('A' + n % 26));
    expected.push_back(line);
    text += line + "\r\n";
  }
  ASSERT_EQ(LinesOf(text), expected);

  std::string split(1023, 'x');
  split +=
      "\r\nnext\r\n";  // the carriage return ends the first fill, the line feed starts the next
  std::vector<std::string> lines = LinesOf(split);
  ASSERT_EQ(lines.size(), 6u);
  // Four cuts of 255 take 1020 characters, which leaves 3 for the fifth line.
  EXPECT_EQ(lines[4], std::string(1023 - 4 * 255, 'x'));
  EXPECT_EQ(lines[5], "next");
}

TEST_F(LineReaderTest, OpenAndCloseFailures) {
  LineReader reader(t.host);
  EXPECT_FALSE(reader.Open(dir.File("missing.txt")));

  WriteText(dir.File("held.txt"), "x\r");
  // Two refusals fit within the test host's three tries; a third would make Open return false.
  t.env.Fail(FileOp::kOpen, "held.txt", 5, 2);
  EXPECT_TRUE(reader.Open(dir.File("held.txt"))) << "the third try gets in";
  t.env.Fail(FileOp::kClose, "held.txt", 6);
  EXPECT_EQ(FatalText([&] { reader.Close(); }), "6: Error closing Text File");
}

}  // namespace
}  // namespace jolto
