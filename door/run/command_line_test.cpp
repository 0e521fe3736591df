// The door's command line.
#include "door/run/command_line.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

TEST(ParseCommandLineTest, TellsTheModesAndJoinsTheName) {
  struct Case {
    std::vector<std::string> args;
    bool command_line, upload_only;
    std::string name;
  } cases[] = {
      {{}, false, false, ""},
      {{"X", "John"}, false, false, ""},
      {{"LL", "John"}, false, false, ""},
      {{"L", "John", "Smith"}, true, false, "John Smith"},
      {{"l", "john", "smith"}, true, false, "john smith"},
      {{"U", "Jane", "Doe"}, true, true, "Jane Doe"},
      {{"u", " Jane ", "", "Doe  "}, true, true, "Jane   Doe"},
      {{"L"}, true, false, ""},
      {{"L", std::string(30, 'a'), std::string(10, 'b')},
       true,
       false,
       std::string(30, 'a') + " " + std::string(4, 'b')},
  };
  // The blank-laden case joins to " Jane   Doe  ", and trimming takes only the outer blanks: one
  // after Jane and the two joining blanks around the empty word stay. The longest name is 30 + 1 +
  // 10 = 41 characters before the cut to 35, which leaves four of the ten b's.
  for (const auto& c : cases) {
    DoorCommandLine line = ParseCommandLine(c.args);
    // The first word labels a failure; an empty list has none to index.
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.CommandLineMode, c.command_line) << shown;
    EXPECT_EQ(line.UploadOnly, c.upload_only) << shown;
    EXPECT_EQ(line.UserName, c.name) << shown;
  }
}

}  // namespace
}  // namespace jolto
