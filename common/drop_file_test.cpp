/*
 * Writes small DorInfo1.Def files into a temporary directory, reads them back through ReadDropFile
 * and compares the figures or the fatal text. The fixture's Read joins the two halves and hands in
 * a clock fixed at 45000 that counts its calls. That count shows that a successful read asks the
 * time once and a failed one not at all.
 */
#include "common/drop_file.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// A drop file of the given lines, each ended with `end`.
std::string DropFile(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Twelve lines, with the three arguments at the places the reader looks: port fourth, speed fifth,
// minutes twelfth.
std::vector<std::string> Lines(const std::string& port, const std::string& speed,
                               const std::string& minutes) {
  return {"The Board", "Sam", "Sysop", port, speed, "0",
          "JANE",      "DOE", "Here",  "1",  "100", minutes};
}

class DropFileTest : public ::testing::Test {
 protected:
  // The name is written in capitals while ReadDropFile asks for "DorInfo1.Def", so every read also
  // relies on a lookup that ignores case.
  DropFileInfo Read(const std::string& text) {
    WriteText(dir.File("DORINFO1.DEF"), text);
    return ReadDropFile(t.host, dir.path(), [this] {
      ++clock_calls;
      return 45000;
    });
  }

  TempDir dir;
  TestHost t;
  int clock_calls = 0;
};

TEST_F(DropFileTest, PortSpeedAndTime) {
  struct Case {
    std::string port, speed, minutes;
    uint8_t remote_port;
    uint32_t baud;
    int32_t limit;
  };
  // Minutes become seconds: "45" gives 2700 and "-5" gives -300, while 99999999 * 60 = 5999999940
  // exceeds an int32_t and is held at INT32_MAX. A speed of 4294967296 is one past uint32_t and
  // reads as 0.
  const Case cases[] = {
      {"COM2", "38400 BAUD,N,8,1", "45", 2, 38400, 2700},
      // What telnet front ends write: more than 16 bits hold.
      {"COM1", "115200 BAUD,N,8,1", "45", 1, 115200, 2700},
      {"COM1", "4294967295 BAUD", "45", 1, 4294967295u, 2700},
      {"COM1", "4294967296 BAUD", "45", 1, 0, 2700},
      {"COM0", "0 BAUD,N,8,1", "60", 0, 0, 3600},
      {"COM1", "9600", "10", 1, 0, 600},  // no blank: no speed
      {"COM1", "fast BAUD", "many", 1, 0, 0},
      {"COM1", "70000 BAUD", "-5", 1, 70000, -300},
      {"COM", "2400 BAUD", "", 0, 2400, 0},
      {"COM1", "2400 BAUD", "99999999", 1, 2400, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port + " / " + c.speed + " / " + c.minutes);
    for (const char* end : {"\r\n", "\r"}) {
      DropFileInfo info = Read(DropFile(Lines(c.port, c.speed, c.minutes), end));
      EXPECT_EQ(info.RemotePort, c.remote_port);
      EXPECT_EQ(info.CallerBaud, c.baud);
      EXPECT_EQ(info.TimeLimitSecs, c.limit);
      EXPECT_EQ(info.LimitStartSecs, 45000);
    }
  }
  // Ten cases, each read with two line ends, ask the clock once per read.
  EXPECT_EQ(clock_calls, 20);
}

TEST_F(DropFileTest, MissingLinesAreFatal) {
  std::vector<std::string> all = Lines("COM1", "2400 BAUD", "30");
  // Each count stops just short of a line the reader insists on: 3, 4, 5 and 12.
  for (size_t count : {2u, 3u, 4u, 11u}) {
    std::vector<std::string> some(all.begin(), all.begin() + static_cast<long>(count));
    EXPECT_EQ(FatalText([&] { Read(DropFile(some)); }), "Error reading DorInfo1.Def") << count;
  }
  // The twelfth line is there only when it ends with a carriage return or holds text.
  EXPECT_EQ(FatalText([&] { Read(DropFile(all).substr(0, DropFile(all).size() - 4)); }),
            "Error reading DorInfo1.Def");
  all[11] = "";
  EXPECT_EQ(Read(DropFile(all)).TimeLimitSecs, 0);
  // Only the read with an empty twelfth line reached the clock; the fatal ones threw before it.
  EXPECT_EQ(clock_calls, 1);
}

TEST_F(DropFileTest, FileFailures) {
  EXPECT_EQ(FatalText([&] { ReadDropFile(t.host, dir.path(), [] { return 0; }); }),
            "Unable to find " + dir.path() + "DorInfo1.Def");

  // The file has to exist here, or the search would fail before the open is tried.
  WriteText(dir.File("DorInfo1.Def"), DropFile(Lines("COM1", "2400 BAUD", "30")));
  t.env.Fail(FileOp::kOpen, "dorinfo1.def", 5, -1);
  EXPECT_EQ(FatalText([&] { ReadDropFile(t.host, dir.path(), [] { return 0; }); }),
            "Unable to Open " + dir.path() + "DorInfo1.Def");
}

}  // namespace
}  // namespace jolto
