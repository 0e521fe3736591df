// The terminal emulator of the tests: the cursor save and restore of ANSI terminals, which a
// program may send in pieces.
#include "common/testing/pty_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

namespace jolto::testing {
namespace {

bool Put(std::string_view bytes) {
  return ::write(1, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(PtyScreenTest, TheAnsiCursorSaveAndRestoreWorkAlsoWhenSplitAcrossWrites) {
  // The go-ahead comes on a pipe: typed on the terminal it would be echoed between the pieces.
  int go_ahead[2];
  ASSERT_EQ(::pipe(go_ahead), 0);
  PtyScreen pty;
  ASSERT_TRUE(pty.Fork(
      [&] {
        // The restore is cut after its ESC; the rest follows once the test has seen that much.
        if (!Put("\x1b[5;10Hab\x1b[s\x1b[1;1Hc\x1b")) return 1;
        char go = 0;
        if (::read(go_ahead[0], &go, 1) != 1) return 2;
        return Put("[uZ\x1b[s\x1b[2;1Hd\x1b[uY") ? 0 : 3;
      },
      {}));
  ASSERT_TRUE(pty.WaitFor([&] { return pty.received().ends_with("c\x1b"); }));
  ASSERT_EQ(::write(go_ahead[1], "g", 1), 1);
  ASSERT_EQ(pty.WaitExit(), 0);
  ::close(go_ahead[0]);
  ::close(go_ahead[1]);
  EXPECT_EQ(pty.Row(5).substr(9, 4), "abZY");
  EXPECT_EQ(pty.Cell(1, 1).ch, U'c');
  EXPECT_EQ(pty.Cell(2, 1).ch, U'd');
  EXPECT_EQ(pty.CursorRow(), 5);
  EXPECT_EQ(pty.CursorColumn(), 14);
}

}  // namespace
}  // namespace jolto::testing
