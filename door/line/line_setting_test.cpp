// The forms of JOLTO_COM<n>, and the reasons given for values that are not one of them.
#include "door/line/line_setting.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

using Kind = LineSetting::Kind;

// Runs ParseLineSetting over two tables, one of values it accepts and one of values it refuses.
// The accepted rows check all four fields, so a field that a form does not use must still hold its
// default: an empty path or an fd of -1. The refused rows check the message.
TEST(LineSettingTest, EveryFormWithAndWithoutTelnet) {
  struct Case {
    int port;
    const char* value;
    Kind kind;
    const char* path;
    int fd;
    bool telnet;
  } cases[] = {
      {1, "", Kind::kDevice, "/dev/ttyS0", -1, false},
      {4, "", Kind::kDevice, "/dev/ttyS3", -1, false},
      {1, "/dev/pts/7", Kind::kDevice, "/dev/pts/7", -1, false},
      {2, "/dev/ttyUSB0,telnet", Kind::kDevice, "/dev/ttyUSB0", -1, true},
      {1, "stdio", Kind::kStdio, "", -1, false},
      {1, "stdio,telnet", Kind::kStdio, "", -1, true},
      {1, "fd:0", Kind::kDescriptor, "", 0, false},
      {1, "fd:17,telnet", Kind::kDescriptor, "", 17, true},
  };
  for (const auto& c : cases) {
    LineSetting setting;
    const Status parsed = ParseLineSetting(c.port, c.value, &setting);
    // Ends the test at the first refused row, since the fields of a failed parse mean nothing.
    ASSERT_TRUE(parsed.ok()) << c.value << ": " << parsed.message();
    EXPECT_EQ(setting.kind, c.kind) << c.value;
    EXPECT_EQ(setting.path, c.path) << c.value;
    EXPECT_EQ(setting.fd, c.fd) << c.value;
    EXPECT_EQ(setting.telnet, c.telnet) << c.value;
  }
  // The variable carries the port number as it is, while the default device counts from 0.
  EXPECT_EQ(LineVariable(3), "JOLTO_COM3");
}

// The fd: rows each break the number differently: no digits, nothing at all, a negative, trailing
// text, and a value beyond int. ",telnet" has a good suffix and fails only because nothing stands
// before the comma.
TEST(LineSettingTest, MalformedValuesAreRefusedWithTheReason) {
  struct Case {
    const char* value;
    const char* why;
  } cases[] = {
      {"fd:x", "\"fd:x\" is not a descriptor number"},
      {"fd:", "\"fd:\" is not a descriptor number"},
      {"fd:-1", "\"fd:-1\" is not a descriptor number"},
      {"fd:3x,telnet", "\"fd:3x\" is not a descriptor number"},
      {"fd:99999999999", "\"fd:99999999999\" is not a descriptor number"},
      {"stdio,ssh", "unknown suffix \",ssh\" in \"stdio,ssh\""},
      {"stdio,", "unknown suffix \",\" in \"stdio,\""},
      {"stdio,telnet,telnet", "unknown suffix \",telnet,telnet\" in \"stdio,telnet,telnet\""},
      {",telnet", "\",telnet\" names no line"},
  };
  for (const auto& c : cases) {
    LineSetting setting;
    const Status parsed = ParseLineSetting(1, c.value, &setting);
    EXPECT_FALSE(parsed.ok()) << c.value;
    // The whole text is compared, so rewording a reason in the parser means changing it here.
    EXPECT_EQ(parsed.message(), c.why) << c.value;
  }
}

}  // namespace
}  // namespace jolto
