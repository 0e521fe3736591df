// Area selection and the pointer reset with a caller on a pseudo-terminal: the pages as the
// caller's terminal shows them, the areas switched, and the pointers moved.
#include "door/menu/area_selection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/telnet_peer.h"
#include "door/line/line_test_fixture.h"
#include "door/menu/menu_test_fixture.h"

namespace jolto::testing {
namespace {

constexpr std::string_view kPrompt = "Enter Area Number or (N)ext (B)ack (A)gain (Q)uit? ";
// The prompt line blanked before an area number is handled.
const std::string kBlankPrompt = "\r" + std::string(56, ' ') + "\r";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// Areas 1..70 but 12 are open to the caller: 69 areas, two pages of 54 on a full screen.
class AreaSelectionTest : public MenuFixture {
 protected:
  AreaSelectionTest() {
    for (int n = 1; n <= 70; ++n) {
      available[n] = n != 12;
      if (n >= 3) config.Area(n).ShortName = "Area " + std::to_string(n);
      base[n] = 100;
      next[n] = 120;
    }
    config.Area(1).ShortName = "General";
    // No short name: the BBS's name, cut to 12.
    bbs_areas.Area(2).AreaName = "Sysop's Announcements Board";
    active.Set(3, true);
    selected[3] = true;
  }

  AreaSelection Selection() {
    return {available, selected, {base, next}, active, config, bbs_areas, screen_length};
  }
  void StartSelection() {
    StartDoor([this] { SelectAreas(io, Selection()); });
  }

  PerArea<bool> available;
  PerArea<bool> selected;
  PerArea<uint16_t> base;
  PerArea<uint16_t> next;
  AreaSet active;
  ConfigRecord config;
  MessageAreas bbs_areas;
  uint16_t screen_length = 24;
};

TEST_F(AreaSelectionTest, APageHoldsThreeAreasALineOnTheScreenLessFiveRows) {
  struct Case {
    uint16_t screen_length;
    size_t lines;
    const char* last_line;  // of page 1
  } cases[] = {
      {24, 18, "    53 Area 53         "},  // 23 rows
      {5, 18, "    53 Area 53         "},  {0, 18, "    53 Area 53         "},
      {23, 18, "    53 Area 53         "}, {10, 5, "    14 Area 14         "},
      {15, 10, "    29 Area 29         "},
  };
  for (const Case& c : cases) {
    screen_length = c.screen_length;
    StartSelection();
    const std::vector<std::string> lines = Lines(Take(kPrompt));
    caller.Send("q");
    AwaitDoor();
    // Two blank lines for a caller without ANSI, the lines of areas, a blank line, the prompt.
    ASSERT_EQ(lines.size(), 2 + c.lines + 2) << c.screen_length;
    EXPECT_EQ(lines[0] + lines[1], "");
    EXPECT_EQ(lines[2],
              "     1 General         "
              "   "
              "     2 Sysop's Anno    "
              "   "
              " *   3 Area 3          ");
    EXPECT_EQ(lines[1 + c.lines].substr(0, 23), c.last_line) << c.screen_length;
    EXPECT_EQ(lines[2 + c.lines], "");
    EXPECT_EQ(lines[3 + c.lines], kPrompt);
  }
}

TEST_F(AreaSelectionTest, NextBackAndAgainMoveThroughThePagesAndLeaveAtEitherEnd) {
  struct Case {
    const char* keys;  // each typed once the page before it is shown
    const char* first_cells;
  } cases[] = {
      {"n", "    56 Area 56         "},  // page 2 (12 is missing from the list)
      {"b", "     1 General         "}, {"a", "     1 General         "},
      {"n", "    56 Area 56         "}, {"a", "    56 Area 56         "},
  };
  StartSelection();
  Take(kPrompt);
  for (const Case& c : cases) {
    caller.Send(c.keys);
    const std::vector<std::string> lines = Lines(Take(kPrompt));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 23), c.first_cells) << c.keys;
  }
  // The last page has five lines, the last of them with one area.
  caller.Send("n");
  AwaitDoor();

  StartSelection();
  Take(kPrompt);
  caller.Send("B");
  AwaitDoor();

  // No area at all: an empty page, which N and B both leave.
  available.Clear();
  for (const char* key : {"N", "B"}) {
    StartSelection();
    const std::vector<std::string> lines = Lines(Take(kPrompt));
    caller.Send(key);
    AwaitDoor();
    EXPECT_EQ(lines.size(), 2u + 18u + 2u);
    for (const std::string& l : lines) EXPECT_TRUE(l.empty() || l == kPrompt);
  }
}

TEST_F(AreaSelectionTest, ANumberSwitchesItsAreaAndAnAreaSwitchedOnAsksForItsPointer) {
  struct Case {
    const char* typed;
    int area;
    const char* offer;
    const char* answer;
    bool on;
  } cases[] = {
      {"5\r", 5, "(Enter)=Yes? ", "\r", true},  // off: Enter switches it on
      {"5\r", 5, "(Enter)=No? ", "\r", false},  // on: Enter switches it off
      {"7\r", 7, "(Enter)=Yes? ", "\x01q\xffn", false}, {"3\r", 3, "(Enter)=No? ", "y", true},
      {"59\b6\r", 56, "(Enter)=Yes? ", "Y", true},   // backspace takes a digit back
      {"7qnab\r", 7, "(Enter)=Yes? ", "\r", true},   // letters mean nothing after a digit
      {"89\x7f\r", 8, "(Enter)=Yes? ", "n", false},  // DEL takes it back too
  };
  const std::string pointer_question = "Reset Last-Read Msg Pointer to Msg Number (Enter)=120? ";
  StartSelection();
  Take(kPrompt);
  for (const Case& c : cases) {
    caller.Send(c.typed);
    const std::string question = "Receive " + std::to_string(c.area) + " (Y)es,(N)o," + c.offer;
    EXPECT_TRUE(Take(question).ends_with(kBlankPrompt + question)) << c.typed;
    caller.Send(c.answer);
    const std::string shown = c.on ? "Yes" : "No ";
    const std::string wipe = "\r" + std::string(question.size() + 4, ' ') + "\r";
    const std::string note = "Note: * Display not updated unless you choose (A)gain";
    std::string after = shown + wipe + note + "\r" + std::string(note.size(), ' ');
    if (c.on) {
      after += "\r" + pointer_question;
      EXPECT_EQ(Take(pointer_question), after) << c.typed;
      caller.Send("\r");
      after = "\r" + std::string(pointer_question.size() + 5, ' ');
    }
    EXPECT_EQ(Take(kPrompt), after + "\r" + std::string(kPrompt)) << c.typed;
    EXPECT_EQ(active.Contains(c.area), c.on) << c.typed;
    EXPECT_EQ(selected[c.area], c.on) << c.typed;
    EXPECT_EQ(next[c.area], 120) << "Enter keeps the pointer";
  }
  // The list shows the markers once it is drawn again.
  caller.Send("A");
  const std::vector<std::string> lines = Lines(Take(kPrompt));
  caller.Send("Q");
  AwaitDoor();
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(52, 3), " * ");  // 3
  EXPECT_EQ(lines[3].substr(26, 3), "   ");  // 5
  EXPECT_EQ(lines[4].substr(0, 3), " * ");   // 7
  for (int n = 1; n <= 200; ++n) {
    EXPECT_EQ(active.Contains(n), n == 3 || n == 7 || n == 56) << n;
  }
}

TEST_F(AreaSelectionTest, TheMarkerChangesInPlaceOnAnAnsiScreen) {
  SetTerminal([](CallerTerminal& t) { t.Ansi = true; });
  StartSelection();
  ASSERT_TRUE(caller.WaitForText(kPrompt));
  Take(kPrompt);
  // Marker white, number green, label cyan, all bright; the prompt below the 18 lines.
  EXPECT_EQ(caller.Cell(1, 54).ch, U'*');  // area 3
  EXPECT_EQ(caller.Cell(1, 54).fg, 7);
  EXPECT_TRUE(caller.Cell(1, 54).bold);
  EXPECT_EQ(caller.Cell(1, 6).ch, U'1');
  EXPECT_EQ(caller.Cell(1, 6).fg, 2);
  EXPECT_EQ(caller.Cell(1, 8).ch, U'G');
  EXPECT_EQ(caller.Cell(1, 8).fg, 6);
  EXPECT_TRUE(caller.Cell(1, 8).bold);
  EXPECT_EQ(caller.Row(18).substr(0, 7), "    53 ");
  EXPECT_EQ(caller.Row(20).substr(0, kPrompt.size()), kPrompt);
  // The cells the markers are put into: area 5 is the fifth on the page, second line, middle.
  EXPECT_EQ(caller.Row(2).substr(26, 6), "     5");

  // The cursor is saved, the marker put into its cell, and the cursor restored; the line is
  // wiped with a sequence and no note follows.
  struct Case {
    const char* typed;
    const char* offer;
    const char* marker;  // between the answer and the cursor's return
    bool pointer;
  } cases[] = {
      {"5\r", "Yes? ", "Yes\x1b[s\x1b[2;28f*\x1b[u", true},
      {"3\r", "No? ", "No \x1b[s\x1b[1;54f \x1b[u", false},
      {"60\r", "Yes? ", "Yes\x1b[s\x1b[u", true},  // on the next page: nothing to change here
  };
  for (const Case& c : cases) {
    caller.Send(c.typed);
    Answer(c.offer, "\r");
    std::string after = std::string(c.marker) + "\r\x1b[K";
    if (c.pointer) {
      after += "\rReset Last-Read Msg Pointer to Msg Number (Enter)=120? ";
      EXPECT_EQ(Answer("=120? ", "\r"), after) << c.typed;
      after = "\r\x1b[K";
    }
    EXPECT_EQ(Take(kPrompt), after + "\r" + std::string(kPrompt)) << c.typed;
  }
  caller.Send("q");
  AwaitDoor();
  EXPECT_TRUE(active.Contains(5));
  EXPECT_FALSE(active.Contains(3));
  EXPECT_TRUE(active.Contains(60));
}

TEST_F(AreaSelectionTest, AnAreaNumberOutsideTheCallersAreasIsRefused) {
  struct Case {
    const char* typed;
    const char* note;
  } cases[] = {
      {"0\r", "Area must be greater than zero"},
      {"250\r", "Area must be less than 201"},
      {"12\r", "Invalid security for this area"},
      {"1005\r", "Invalid security for this area"},  // 100: the fourth digit is ignored
      {"\r\r000\r", "Area must be greater than zero"},
  };
  const AreaSet before = active;
  StartSelection();
  Take(kPrompt);
  for (const Case& c : cases) {
    caller.Send(c.typed);
    const std::string note = c.note;
    EXPECT_TRUE(Take(kPrompt).ends_with(kBlankPrompt + note + "\r" + std::string(note.size(), ' ') +
                                        "\r" + std::string(kPrompt)))
        << c.typed;
  }
  caller.Send("q");
  AwaitDoor();
  for (int n = 1; n <= 200; ++n) EXPECT_EQ(active.Contains(n), before.Contains(n)) << n;
  for (int n = 1; n <= 200; ++n) EXPECT_EQ(selected[n], n == 3) << n;
}

TEST_F(AreaSelectionTest, OffLineAtTheQuestionTheAreaStaysAsItWas) {
  StartSelection();
  Take(kPrompt);
  caller.Send("5\r");
  Take("Yes? ");
  caller.HangUp();
  AwaitDoor();
  EXPECT_FALSE(active.Contains(5));
  EXPECT_FALSE(selected[5]);
}

TEST_F(AreaSelectionTest, APointerIsAnyNumberBelow32767) {
  const std::string q = "Reset Last-Read Msg Pointer to Msg Number (Enter)=120? ";
  const std::string refused = "Message pointer must be less than 32767";
  struct Case {
    const char* typed;
    const char* echo;
    uint16_t want;  // both pointers; 0xFFFF: as they were
    bool refused;
  } cases[] = {
      {"\r", "", 0xFFFF, false},
      {"0\r", "0", 0, false},
      {"1234\r", "1234", 1234, false},
      {"32766\r", "32766", 32766, false},
      {"32767\r", "32767", 0xFFFF, true},
      {"99999\r", "99999", 0xFFFF, true},
      {"123456\r", "12345", 12345, false},  // the sixth digit is ignored
      {"4\b7\r", "4\b \b7", 7, false},
      {"4\x7f"
       "7\r",
       "4\b \b7", 7, false},
      {"x\x01\xff\x1b[A"
       "5\r",
       "5", 5, false},
  };
  for (const Case& c : cases) {
    base[9] = 100;
    next[9] = 120;
    StartDoor([this] { AskAreaPointer(io, 9, {base, next}); });
    EXPECT_TRUE(Answer(q, c.typed).ends_with("\r" + q));
    AwaitDoor();
    std::string tail = std::string(c.echo) + "\r" + std::string(q.size() + 5, ' ');
    if (c.refused) tail += refused + "\r" + std::string(refused.size(), ' ');
    EXPECT_EQ(Take(tail), tail) << c.typed;
    EXPECT_EQ(base[9], c.want == 0xFFFF ? 100 : c.want) << c.typed;
    EXPECT_EQ(next[9], c.want == 0xFFFF ? 120 : c.want) << c.typed;
  }
  EXPECT_EQ(base[8], 100);
  EXPECT_EQ(next[10], 120);
}

TEST_F(AreaSelectionTest, ResetAllPointersSetsEverySelectedAreaWithinTheMessageBase) {
  selected[5] = true;
  selected[140] = true;
  struct Case {
    uint16_t start_high_msg;
    const char* typed;
    const char* result;
    uint16_t want;  // in the selected areas; 0: unchanged
  } cases[] = {
      {500, "500\r", "Message Pointers set to 500", 500},
      {500, "501\r", "Message pointer must be between 1 and 500", 0},
      {500, "0\r", "Message pointer must be between 1 and 500", 0},
      {500, "\r", "Message Pointers Not Changed", 0},
      {500,
       "4x\x01\xff"
       "2\r",
       "Message Pointers set to 42", 42},
      {500,
       "43\x7f"
       "2\r",
       "Message Pointers set to 42", 42},
      {500, "123456\r", "Message pointer must be between 1 and 500", 0},
      // No pointer reaches 32767 even in a base that has gone past it.
      {40000, "35000\r", "Message pointer must be between 1 and 32766", 0},
      {40000, "32766\r", "Message Pointers set to 32766", 32766},
  };
  for (const Case& c : cases) {
    for (int n : {3, 5, 140, 6}) {
      base[n] = 100;
      next[n] = 120;
    }
    StartDoor([&] { ResetAllPointers(io, c.start_high_msg, 321, selected, {base, next}); });
    const std::string head =
        "\r\n\r\n\r\nChanges LastRead Pointer in all Selected Msg Areas!\r\n"
        "Messages are numbered from 1 to " +
        std::to_string(c.start_high_msg) +
        "\r\n\r\n"
        "Combined Read LastRead Pointer is Currently 321\r\n\r\n"
        "Enter Msg Number or Use (Enter) for No Change? ";
    EXPECT_EQ(Answer(head, c.typed), head);
    const std::string result = std::string(c.result) + "\r\n";
    EXPECT_TRUE(Take(result).ends_with("\r\n\r\n" + result)) << c.typed;
    Answer("Press Enter to Continue", "\r");
    AwaitDoor();
    Take("\r\n");
    for (int n : {3, 5, 140}) {
      EXPECT_EQ(base[n], c.want != 0 ? c.want : 100) << c.typed << " " << n;
      EXPECT_EQ(next[n], c.want != 0 ? c.want : 120) << c.typed << " " << n;
    }
    EXPECT_EQ(base[6], 100) << "an area not selected keeps its pointers";
    EXPECT_EQ(next[6], 120);
  }
}

// Down and Up page as N and B do, but never leave the list, and not while a number is typed.
TEST_F(AreaSelectionTest, TheCursorKeysPageWithoutLeaving) {
  const struct {
    const char* keys;
    const char* first_cells;  // of the page shown then; none when no page is shown
  } cases[] = {
      {"\x1b[A", nullptr},  // Up on the first page
      {"\x1b[B", "    56 Area 56         "},
      {"\x1bOB", nullptr},  // Down on the last page
      {"5\x1b[A\x7f", nullptr},
      {"\x1bOA", "     1 General         "},
  };
  StartSelection();
  Take(kPrompt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    caller.Send(c.keys);
    if (c.first_cells == nullptr) continue;
    const std::vector<std::string> lines = Lines(Take(kPrompt));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(0, 23), c.first_cells);
  }
  caller.Send("q");
  AwaitDoor();
  // Three pages were drawn in all, and the digit typed was taken back: no cursor key ended the
  // command, drew a page it should not have, or had a letter taken for a key.
  const std::string& all = caller.received();
  size_t pages = 0;
  for (size_t at = all.find(kPrompt); at != std::string::npos; at = all.find(kPrompt, at + 1)) {
    ++pages;
  }
  EXPECT_EQ(pages, 3u);
  EXPECT_NE(all.find("5\b \b"), std::string::npos);
}

// A telnet caller's window sizes the pages in place of his record's screen length, page by
// page as he resizes it; the page shown then is the one with the area that was first.
TEST_F(AreaSelectionTest, ATelnetCallersWindowSizesThePages) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  env.vars["JOLTO_COM2"] = "fd:" + std::to_string(pair[0]) + ",telnet";
  std::unique_ptr<CallerLine> telnet = OpenCallerLine(env, notices, 2);
  telnet->ComInit();
  io.SetLine(telnet.get());
  TelnetPeer peer(pair[1]);
  const auto rows = [&](int n) { EXPECT_TRUE(peer.SendWindow(80, n)); };
  // Each page: its lines up to the prompt, the first cell of each line.
  size_t from = 0;
  const auto page = [&] {
    EXPECT_TRUE(peer.Until(std::string(kPrompt), from));
    const size_t end = peer.data().find(kPrompt, from);
    std::vector<std::string> firsts;
    for (const std::string& l : Lines(peer.data().substr(from, end - from))) {
      if (l.size() >= 23) firsts.push_back(l.substr(0, 23));
    }
    from = end + kPrompt.size();
    return firsts;
  };
  rows(15);
  // Read by the door's next wait.
  ASSERT_TRUE(WaitUntil(*real, [&] {
    io.Wait(10);
    return io.WindowRows() == 15;
  }));
  StartSelection();
  std::vector<std::string> shown = page();
  ASSERT_EQ(shown.size(), 10u) << "15 rows: 10 lines of areas";
  peer.Send("n");
  shown = page();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "    32 Area 32         ");
  // Smaller: the area first on the page is on the page shown next.
  rows(10);
  peer.Send("a");
  shown = page();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], "    32 Area 32         ");
  // Past the rule of 10 to 23 rows: 23.
  rows(60);
  peer.Send("a");
  EXPECT_EQ(page().size(), 18u);
  peer.Send("q");
  AwaitDoor();
  io.SetLine(line.get());
  telnet.reset();
  ::close(pair[0]);
  ::close(pair[1]);
}

// A caller may take his time over the list and a number: the only limit there is his time.
TEST_F(AreaSelectionTest, TheNumberLoopsApplyNoInactivityLimit) {
  SetTerminal([](CallerTerminal& t) { t.InactivitySeconds = 40; });
  // Each wait for a key moves the clock of the day on.
  env.SetAdvancingClock(true);
  const std::function<void()> loops[] = {
      [&] { SelectAreas(io, Selection()); },
      [&] {
        AskAreaPointer(io, 9, {base, next});
      },
      [&] {
        ResetAllPointers(io, 500, 321, selected, {base, next});
      },
  };
  for (const auto& loop : loops) {
    io.ResetDoorIo();
    state.LimitStartSecs = io.SecondsNow();
    state.TimeLimitSecs = 100;
    StartDoor(loop);
    AwaitDoor();
    EXPECT_FALSE(state.OnlineFlag);
    const std::string sent = Take("Time Limit Exceeded");
    EXPECT_TRUE(sent.ends_with("Time Limit Exceeded"));
    EXPECT_EQ(sent.find("inactivity"), std::string::npos);
  }
  EXPECT_EQ(base[9], 100);
}

}  // namespace
}  // namespace jolto::testing
