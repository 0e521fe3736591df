// Pick lists: items in cells of a framed window, several cells to a row when they fit, scrolled
// a row at a time, with an optional scroll bar. A single-choice list returns the item chosen;
// a multiple-choice list lets items be marked and returns the marks.
//
// Keys: the arrows move (Left and Right one item, Up and Down one row), PgUp and PgDn a window
// of rows, Home and End to the first and last item; Enter chooses (or ends a multiple-choice
// list), Esc quits (or ends it). Marking: Space turns the mark over, + and Ins mark, - and Del
// unmark, each then moving on to the next item. Mouse: a click moves to the item, a click on the
// item already current chooses it (or turns its mark over), the right button quits, the wheel
// moves a row, a click on the scroll bar above or below its slider moves a window of rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/toolkit/terminal.h"
#include "editor/toolkit/window.h"

namespace jolto::tk {

struct PickListLayout {
  std::string title;   // shown as "[ title ]"
  Rect window;         // the interior
  int item_width = 0;  // a cell's width; 0: the interior's width
  bool scroll_bar = false;
  // The interior shrinks (from its top-left corner) to the rows and cells the items need.
  bool fit_items = false;
};

// In a multiple-choice list a marked item shows this before its text, an unmarked one as many
// blanks.
inline constexpr char kMarker[] = " * ";

// The item chosen, counted from 1, or nothing when the list was quit. *current is the item
// highlighted at the start (1 when out of range) and at the end.
std::optional<int> PickOne(Terminal& terminal, const PickListLayout& layout,
                           const std::vector<std::string>& items, int* current);

// Runs until the list is ended by any of its commands; marks[i] is item i+1's mark, in and out.
void PickMarks(Terminal& terminal, const PickListLayout& layout,
               const std::vector<std::string>& items, std::vector<bool>* marks);

}  // namespace jolto::tk
