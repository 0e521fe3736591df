// The watcher's own line over the door's screen: it covers its row until taken away, the row
// then shows what the door has there now, and cursor and bells follow the door.
#include "tools/watch/watch_display.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto {
namespace {

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

TEST(WatchDisplayTest, TheLineCoversItsRowUntilTakenAwayAndTheRowIsTheDoorsAgain) {
  VirtualScreen door;
  door.PutText(1, 24, "Ann Caller from Springfield", 0x70);
  door.PutText(1, 25, "Security 100", 0x70);
  door.GotoXY(5, 3);
  WatchDisplay display;
  display.SetLine("Ctrl-] detaches", 25);
  display.Update(door);
  EXPECT_EQ(Trimmed(display.screen().RowText(24)), "Ann Caller from Springfield");
  EXPECT_EQ(Trimmed(display.screen().RowText(25)), "Ctrl-] detaches");
  EXPECT_EQ(display.screen().At(80, 25), (Cell{' ', kWatchLineAttr}));
  EXPECT_EQ(display.screen().CursorColumn(), 5);
  EXPECT_EQ(display.screen().CursorRow(), 3);

  // The door changes the row beneath the line, and rings, while the line stands.
  door.PutText(1, 25, "Data # 555-0199", 0x70);
  door.Write(7);
  display.Update(door);
  EXPECT_EQ(Trimmed(display.screen().RowText(25)), "Ctrl-] detaches");
  EXPECT_EQ(display.screen().Bells(), 1u);

  const uint64_t before = display.screen().RowVersion(25);
  display.SetLine("", 25);
  display.Update(door);
  EXPECT_EQ(Trimmed(display.screen().RowText(25)), "Data # 555-0199");
  EXPECT_EQ(display.screen().At(1, 25), (Cell{'D', 0x70}));
  // A view that draws changed rows only draws this one again.
  EXPECT_NE(display.screen().RowVersion(25), before);

  // Moved to another row, the line leaves the old one the door's.
  display.SetLine("Alt-J refused", 25);
  display.Update(door);
  display.SetLine("Alt-J refused", 24);
  display.Update(door);
  EXPECT_EQ(Trimmed(display.screen().RowText(24)), "Alt-J refused");
  EXPECT_EQ(Trimmed(display.screen().RowText(25)), "Data # 555-0199");
}

}  // namespace
}  // namespace jolto
