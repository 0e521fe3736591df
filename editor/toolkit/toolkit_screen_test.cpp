// The toolkit's pieces on a real terminal: each runs in a child process on a pseudo-terminal
// through ncurses, and the test reads the emulated screen, the cursor and the bells while it
// types, then the result the piece handed back.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/pty_screen.h"
#include "common/testing/temp_dir.h"
#include "editor/toolkit/curses_terminal.h"
#include "editor/toolkit/entry_form.h"
#include "editor/toolkit/pick_list.h"

namespace jolto::tk {
namespace {

using testing::PtyScreen;
using testing::ReadText;
using testing::TempDir;

const std::vector<std::string> kTerminalEnv = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};

constexpr char32_t kSlider = U'\u2593';
constexpr char32_t kTrack = U'\u2591';

// Runs the piece on the full screen in a child; what it returns is written to the file once the
// screen is closed.
std::unique_ptr<PtyScreen> RunPiece(const std::string& result_file,
                                    const std::function<std::string(Terminal&)>& piece) {
  auto screen = std::make_unique<PtyScreen>();
  EXPECT_TRUE(screen->Fork(
      [=] {
        std::string result;
        {
          std::unique_ptr<Terminal> terminal = OpenCursesTerminal();
          result = piece(*terminal);
        }
        testing::WriteText(result_file, result);
        return 0;
      },
      kTerminalEnv));
  return screen;
}

std::vector<std::string> Numbered(const std::string& stem, int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) items.push_back(stem + std::to_string(i));
  return items;
}

std::string Chosen(const std::optional<int>& chosen, int current) {
  return (chosen ? std::to_string(*chosen) : std::string("quit")) + " " + std::to_string(current);
}

TEST(PickListScreen, ScrollsPastItsWindowWithTheScrollBarMoving) {
  TempDir tmp;
  // One column of 20, ten rows (5 to 14); the bar is the frame's right edge, column 30.
  const PickListLayout layout{"Forty", Rect{10, 5, 29, 14}, 0, true, false};
  auto screen = RunPiece(tmp.File("result"), [&](Terminal& t) {
    int current = 1;
    std::optional<int> chosen = PickOne(t, layout, Numbered("Item ", 40), &current);
    return Chosen(chosen, current);
  });
  PtyScreen& s = *screen;
  // The top and bottom items shown, the current one standing out, and the slider's row.
  auto shows = [&](int top_item, int current_row, int slider_row) {
    for (int row = 5; row <= 14; ++row) {
      std::string item = "Item " + std::to_string(top_item + row - 5) + " ";
      if (s.Span(row, 10, static_cast<int>(item.size())) != item) return false;
      bool current = !s.Cell(row, 10).SameLook(s.Cell(current_row == 5 ? 6 : 5, 10));
      if (current != (row == current_row)) return false;
      if (s.Cell(row, 30).ch != (row == slider_row ? kSlider : kTrack)) return false;
    }
    return true;
  };
  ASSERT_TRUE(s.WaitFor([&] { return s.Contains("[ Forty ]") && shows(1, 5, 5); })) << s.Text();
  EXPECT_EQ(s.Cell(1, 1).ch, U' ');  // a list leaves what lies around it

  for (int i = 0; i < 12; ++i) s.PressKey(VTERM_KEY_DOWN);
  // Item 13 current on the last row, items 4 to 13 shown; the slider (13-1)*9/39 = 2 rows down.
  ASSERT_TRUE(s.WaitFor([&] { return shows(4, 14, 7); })) << s.Text();
  s.PressKey(VTERM_KEY_END);
  ASSERT_TRUE(s.WaitFor([&] { return shows(31, 14, 14); })) << s.Text();
  s.PressKey(VTERM_KEY_PAGEUP);  // ten up, to item 30, now on the top row
  ASSERT_TRUE(s.WaitFor([&] { return shows(30, 5, 11); })) << s.Text();
  s.Send("\x05");  // Ctrl-E: up
  ASSERT_TRUE(s.WaitFor([&] { return shows(29, 5, 11); })) << s.Text();
  s.Click(6, 30);  // on the bar above the slider: ten up
  ASSERT_TRUE(s.WaitFor([&] { return shows(19, 5, 9); })) << s.Text();
  s.Click(8, 15);  // item 22 becomes current
  ASSERT_TRUE(s.WaitFor([&] { return shows(19, 8, 9); })) << s.Text();
  s.Click(8, 15);  // and a second click chooses it
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(ReadText(tmp.File("result")), "22 22");
}

TEST(PickListScreen, CellsFillTheRowsOfAWideWindow) {
  TempDir tmp;
  // Three cells of 24 to a row, fifteen rows: 50 items need 17 rows.
  const PickListLayout layout{"Areas", Rect{3, 8, 76, 22}, 24, true, false};
  auto screen = RunPiece(tmp.File("result"), [&](Terminal& t) {
    int current = 1;
    std::optional<int> chosen = PickOne(t, layout, Numbered("Area ", 50), &current);
    return Chosen(chosen, current);
  });
  PtyScreen& s = *screen;
  const std::string gap(18, ' ');
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Span(8, 3, 72) == "Area 1" + gap + "Area 2" + gap + "Area 3" + gap &&
           s.Span(22, 3, 72) ==
               "Area 43" + gap.substr(1) + "Area 44" + gap.substr(1) + "Area 45" + gap.substr(1);
  })) << s.Text();
  s.PressKey(VTERM_KEY_RIGHT);
  s.PressKey(VTERM_KEY_DOWN);      // item 5
  s.PressKey(VTERM_KEY_PAGEDOWN);  // fifteen rows on: item 50, whose row scrolls into the window
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Span(8, 3, 8) == "Area 7  " && s.Span(22, 3, 8) == "Area 49 " &&
           s.Span(22, 27, 8) == "Area 50 " && !s.Cell(22, 27).SameLook(s.Cell(22, 3));
  })) << s.Text();
  s.PressKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(ReadText(tmp.File("result")), "quit 50");
}

TEST(PickListScreen, MarksAreSetAndClearedByEachMarkingKey) {
  TempDir tmp;
  const PickListLayout layout{"Marks", Rect{10, 5, 29, 14}, 0, false, false};
  auto screen = RunPiece(tmp.File("result"), [&](Terminal& t) {
    std::vector<bool> marks(10, false);
    marks[2] = true;
    PickMarks(t, layout, Numbered("Item ", 10), &marks);
    std::string result;
    for (size_t i = 0; i < marks.size(); ++i) {
      if (marks[i]) result += std::to_string(i + 1) + " ";
    }
    return result;
  });
  PtyScreen& s = *screen;
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Span(7, 10, 9) == " * Item 3" && s.Span(5, 10, 9) == "   Item 1";
  })) << s.Text();
  s.Type(" ");                // 1 marked, on to 2
  s.Type("-");                // 2 stays unmarked
  s.PressKey(VTERM_KEY_DEL);  // 3 unmarked
  s.Type("+");                // 4 marked
  s.PressKey(VTERM_KEY_INS);  // 5 marked
  s.Type(" ");                // 6 marked
  s.PressKey(VTERM_KEY_UP);
  s.Type(" ");  // 6 unmarked again
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Span(5, 10, 9) == " * Item 1" && s.Span(6, 10, 9) == "   Item 2" &&
           s.Span(7, 10, 9) == "   Item 3" && s.Span(8, 10, 9) == " * Item 4" &&
           s.Span(9, 10, 9) == " * Item 5" && s.Span(10, 10, 9) == "   Item 6";
  })) << s.Text();
  s.Click(13, 15);  // item 9 current
  ASSERT_TRUE(s.WaitFor([&] { return !s.Cell(13, 10).SameLook(s.Cell(5, 10)); }));
  s.Click(13, 15);  // its mark turned over
  ASSERT_TRUE(s.WaitFor([&] { return s.Span(13, 10, 9) == " * Item 9"; })) << s.Text();
  s.PressKey(VTERM_KEY_ESCAPE);  // the marks stand however the list ends
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(ReadText(tmp.File("result")), "1 4 5 9 ");
}

TEST(EntryFormScreen, MovesThroughFieldsAndRefusesWhatTheyCannotHold) {
  TempDir tmp;
  auto screen = RunPiece(tmp.File("result"), [](Terminal& t) {
    std::string name = "BBSID";
    uint16_t max = 2000;
    bool flag = false;
    char letter = 'Z';
    int opened = 0;
    FormLayout form;
    form.title = "Probe";
    form.window = Rect{4, 3, 76, 23};
    form.fields = {
        FieldLayout{"Name:", 2, 3, 2, 11, "XXXXXXXX", 8, TextValue{&name}},
        FieldLayout{"Max:", 4, 3, 4, 11, "9999", 4, NumberValue{&max, 1, 2000}},
        FieldLayout{"Flag:", 6, 3, 6, 11, "Y", 1, YesNoValue{&flag}},
        FieldLayout{"List:", 8, 3, 8, 11, "X", 1,
                    OpenerValue{[&] { ++opened; }, [] { return std::string("*"); }}},
        FieldLayout{"Letter:", 10, 3, 10, 11, "A", 1, LetterValue{&letter, 'A', 'Z'}},
    };
    RunForm(t, form);
    return name + " " + std::to_string(max) + " " + (flag ? "Y" : "N") + " " + letter + " " +
           std::to_string(opened);
  });
  PtyScreen& s = *screen;
  // Interior from column 4, row 3: the fields are at column 14 of rows 4, 6, 8, 10 and 12.
  // A form clears the desktop first.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Contains("[ Probe ]") && s.Cell(1, 1).ch == kTrack && s.CursorRow() == 4 &&
           s.CursorColumn() == 19;
  })) << s.Text();

  s.Type("ABCDEFGHI");  // the ninth character is one too many for the mask
  ASSERT_TRUE(s.WaitFor([&] { return s.Bells() == 1; }));
  ASSERT_TRUE(s.WaitFor([&] { return s.Span(4, 14, 9) == "ABCDEFGH "; }));

  s.PressKey(VTERM_KEY_TAB);
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 6; }));
  s.Type("0");  // below the range: refused on leaving, and the cursor stays
  s.PressKey(VTERM_KEY_TAB);
  ASSERT_TRUE(s.WaitFor([&] { return s.Bells() == 2; }));
  s.PressKey(VTERM_KEY_ESCAPE);  // nor can the form close on it
  ASSERT_TRUE(s.WaitFor([&] { return s.Bells() == 3; }));
  s.Send("\x19");  // Ctrl-Y
  s.Type("2001");
  s.PressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitFor([&] { return s.Bells() == 4; }));
  EXPECT_EQ(s.CursorRow(), 6);
  s.PressKey(VTERM_KEY_BACKSPACE);
  s.Type("0");
  s.PressKey(VTERM_KEY_ENTER);  // 2000 is in range
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 8; }));

  s.Type("y");
  ASSERT_TRUE(s.WaitFor([&] { return s.Cell(8, 14).ch == U'Y'; }));
  s.PressKey(VTERM_KEY_TAB);  // through the opener, which runs, to the letter
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 12; }));
  s.PressKey(VTERM_KEY_TAB, VTERM_MOD_SHIFT);  // back through it again, to the flag
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 8; }));
  s.Click(4, 16);  // the mouse takes the cursor to the name
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 4; }));
  s.PressKey(VTERM_KEY_PAGEDOWN);  // the last field
  ASSERT_TRUE(s.WaitFor([&] { return s.CursorRow() == 12; }));
  s.Type("q");
  ASSERT_TRUE(s.WaitFor([&] { return s.Cell(12, 14).ch == U'Q'; }));
  s.Send("\x0bq");  // Ctrl-K Q closes the form
  ASSERT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(s.Bells(), 4);
  EXPECT_EQ(ReadText(tmp.File("result")), "ABCDEFGH 2000 Y Q 2");
}

TEST(CursesTerminal, AHangUpTheProgramOutlivesEndsItsReads) {
  PtyScreen screen;
  ASSERT_TRUE(screen.Fork(
      [] {
        ::signal(SIGHUP, SIG_IGN);
        try {
          std::unique_ptr<Terminal> terminal = OpenCursesTerminal();
          terminal->Put(1, 1, "ready", palette::kWindow);
          for (;;) terminal->ReadKey();
        } catch (const TerminalError&) {
          return 7;
        }
      },
      kTerminalEnv));
  ASSERT_TRUE(screen.WaitForText("ready"));
  screen.HangUp();
  EXPECT_EQ(screen.WaitExit(), 7);
}

TEST(EntryForm, AFaultyTableIsRefusedBeforeAnythingIsDrawn) {
  // RunForm throws before it touches the terminal, so none is needed here.
  struct NoTerminal : Terminal {
    void Put(int, int, std::string_view, uint8_t) override { ADD_FAILURE() << "drawn"; }
    void SetCursor(int, int, CursorShape) override {}
    void Beep() override {}
    Key ReadKey() override { return Key{KeyCode::kEscape}; }
  } none;
  std::string text;
  bool flag = false;
  struct Case {
    const char* what;
    FieldLayout field;
    int code;
  };
  const Case cases[] = {
      {"a field past the right edge",
       FieldLayout{"A:", 1, 1, 1, 15, "XXXXXXXX", 8, TextValue{&text}},
       FormBuildError::kOutsideWindow},
      {"a prompt below the window", FieldLayout{"A:", 6, 1, 1, 4, "X", 1, TextValue{&text}},
       FormBuildError::kOutsideWindow},
      {"a yes/no field with a text mask", FieldLayout{"A:", 1, 1, 1, 4, "X", 1, YesNoValue{&flag}},
       FormBuildError::kBadMask},
      {"only an opener",
       FieldLayout{"A:", 1, 1, 1, 4, "X", 1, OpenerValue{[] {}, [] { return ""; }}},
       FormBuildError::kNoEditableField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormLayout form{"Bad", Rect{10, 10, 29, 14}, {}, {c.field}};
    try {
      RunForm(none, form);
      ADD_FAILURE() << "built";
    } catch (const FormBuildError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
}

}  // namespace
}  // namespace jolto::tk
