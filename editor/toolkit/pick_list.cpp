// The pick list's layout, drawing and commands.
#include "editor/toolkit/pick_list.h"

#include <algorithm>

namespace jolto::tk {

namespace {

// Runs one list, single or multiple choice, from first draw to ending command. The constructor
// fixes the geometry; Run then loops: Scroll brings the current item into view, Draw repaints the
// window, and Handle turns a key into a new position, a changed mark or an ending. Item numbers
// count from 0 in here, and dividing one by cols_ gives its row. PickOne and PickMarks return
// early on an empty list, before building one of these.
class PickList {
 public:
  PickList(Terminal& terminal, const PickListLayout& layout, const std::vector<std::string>& items,
           std::vector<bool>* marks)
      : terminal_(terminal), layout_(layout), items_(items), marks_(marks) {
    count_ = static_cast<int>(items.size());
    window_ = layout.window;
    item_width_ = layout.item_width > 0 ? layout.item_width : window_.Width();
    // At least one cell to a row, even when a cell is wider than the window. Leftover columns stay
    // blank: 74 columns hold 3 cells of 24, with 2 to spare.
    cols_ = std::max(1, window_.Width() / item_width_);
    if (layout.fit_items) {
      cols_ = std::clamp(count_, 1, cols_);
      window_.right = window_.left + cols_ * item_width_ - 1;
    }
    // Rounded up so that a part-filled last row counts: 50 items, 3 to a row, give 52 / 3 = 17.
    rows_ = (count_ + cols_ - 1) / cols_;
    visible_ = window_.Height();
    if (layout.fit_items) {
      visible_ = std::clamp(rows_, 1, visible_);
      window_.bottom = window_.top + visible_ - 1;
    }
  }

  enum class End { kChosen, kQuit };

  // Runs until an ending command; *current is 0-based.
  End Run(int* current) {
    // The inner max keeps the upper bound from falling below the lower, which clamp does not
    // allow.
    cur_ = std::clamp(*current, 0, std::max(0, count_ - 1));
    first_row_ = 0;
    for (;;) {
      Scroll();
      Draw();
      terminal_.SetCursor(window_.top, window_.left, CursorShape::kHidden);
      Key key = terminal_.ReadKey();
      std::optional<End> end = Handle(key);
      if (end) {
        *current = cur_;
        return *end;
      }
    }
  }

 private:
  bool multi() const { return marks_ != nullptr; }

  std::optional<End> Handle(const Key& key) {
    switch (key.code) {
      case KeyCode::kUp:
        if (cur_ >= cols_) cur_ -= cols_;
        break;
      case KeyCode::kDown:
        // Above a short last row there may be no cell beneath, so Down lands on the last item: of
        // 50 in 3 columns, 47 + 3 is held to 49.
        if (cur_ / cols_ < rows_ - 1) cur_ = std::min(cur_ + cols_, count_ - 1);
        break;
      case KeyCode::kLeft:
        if (cur_ > 0) --cur_;
        break;
      case KeyCode::kRight:
        if (cur_ < count_ - 1) ++cur_;
        break;
      case KeyCode::kPageUp:
        MoveRows(-visible_);
        break;
      case KeyCode::kPageDown:
        MoveRows(visible_);
        break;
      case KeyCode::kHome:
        cur_ = 0;
        break;
      case KeyCode::kEnd:
        cur_ = count_ - 1;
        break;
      case KeyCode::kEnter:
      case KeyCode::kCtrlEnter:
        return End::kChosen;
      case KeyCode::kEscape:
        return End::kQuit;
      case KeyCode::kInsert:
        MarkAndMove(true);
        break;
      case KeyCode::kDelete:
        MarkAndMove(false);
        break;
      case KeyCode::kChar:
        // multi() is tested first because marks_ is null in a single-choice list.
        if (key.ch == ' ') MarkAndMove(multi() && !(*marks_)[Index(cur_)]);
        if (key.ch == '+') MarkAndMove(true);
        if (key.ch == '-') MarkAndMove(false);
        break;
      case KeyCode::kMouse:
        return Mouse(key);
      default:
        break;
    }
    return std::nullopt;
  }

  std::optional<End> Mouse(const Key& key) {
    switch (key.button) {
      case MouseButton::kRight:
        return End::kQuit;
      case MouseButton::kWheelUp:
        return Handle(Key{KeyCode::kUp});
      case MouseButton::kWheelDown:
        return Handle(Key{KeyCode::kDown});
      case MouseButton::kLeft:
        break;
    }
    if (layout_.scroll_bar && key.col == window_.right + 1 && key.row >= window_.top &&
        key.row <= window_.bottom) {
      // Takes the same item number Draw gives the bar. A click on the slider itself moves nothing.
      int slider = ScrollSliderRow(window_, cur_ + 1, count_);
      if (key.row < slider) MoveRows(-visible_);
      if (key.row > slider) MoveRows(visible_);
      return std::nullopt;
    }
    if (!window_.Contains(key.row, key.col)) return std::nullopt;
    int col = (key.col - window_.left) / item_width_;
    // The click fell on the spare columns right of the last cell.
    if (col >= cols_) return std::nullopt;
    int item = (first_row_ + key.row - window_.top) * cols_ + col;
    if (item >= count_) return std::nullopt;
    if (item != cur_) {
      cur_ = item;
      return std::nullopt;
    }
    if (!multi()) return End::kChosen;
    (*marks_)[Index(cur_)] = !(*marks_)[Index(cur_)];
    return std::nullopt;
  }

  void MarkAndMove(bool on) {
    if (!multi()) return;
    (*marks_)[Index(cur_)] = on;
    if (cur_ < count_ - 1) ++cur_;
  }

  // A window of rows up or down, keeping the column where the list allows.
  void MoveRows(int rows) {
    int target = cur_ + rows * cols_;
    // Past either end the column is kept, or the last item taken where the last row is too short.
    // With 50 items in 3 columns and 15 rows shown, PgDn from 5 reaches 50, and min(16 * 3 + 2,
    // 49) gives 49.
    if (target < 0) target = cur_ % cols_;
    if (target >= count_) {
      int last_row = rows_ - 1;
      target = std::min(last_row * cols_ + cur_ % cols_, count_ - 1);
    }
    cur_ = target;
  }

  // Moves the view by the least that shows the current row: row 12 in a window of 10 makes
  // first_row_ 3.
  void Scroll() {
    int row = cur_ / cols_;
    if (row < first_row_) first_row_ = row;
    if (row >= first_row_ + visible_) first_row_ = row - visible_ + 1;
  }

  static size_t Index(int i) { return static_cast<size_t>(i); }

  void Draw() {
    DrawWindow(terminal_, window_, layout_.title);
    for (int vr = 0; vr < visible_; ++vr) {
      for (int c = 0; c < cols_; ++c) {
        int item = (first_row_ + vr) * cols_ + c;
        if (item >= count_) continue;
        std::string text = items_[Index(item)];
        if (multi()) text = ((*marks_)[Index(item)] ? kMarker : "   ") + text;
        // Padding lets the highlight fill the cell; cutting keeps long text, marker included, out
        // of the next one.
        text.resize(static_cast<size_t>(item_width_), ' ');
        uint8_t attr = item == cur_ ? palette::kCurrentItem : palette::kWindow;
        terminal_.Put(window_.top + vr, window_.left + c * item_width_, text, attr);
      }
    }
    if (layout_.scroll_bar) DrawScrollBar(terminal_, window_, cur_ + 1, count_);
  }

  Terminal& terminal_;
  const PickListLayout& layout_;
  const std::vector<std::string>& items_;
  std::vector<bool>* marks_;
  // A copy, because fit_items shrinks it; the layout and items are only referred to and must
  // outlive the list.
  Rect window_;
  int count_ = 0;
  int item_width_ = 1;
  int cols_ = 1;
  int rows_ = 0;
  int visible_ = 1;
  int cur_ = 0;
  int first_row_ = 0;
};

}  // namespace

std::optional<int> PickOne(Terminal& terminal, const PickListLayout& layout,
                           const std::vector<std::string>& items, int* current) {
  if (items.empty()) return std::nullopt;
  PickList list(terminal, layout, items, nullptr);
  int at = *current >= 1 && *current <= static_cast<int>(items.size()) ? *current - 1 : 0;
  PickList::End end = list.Run(&at);
  *current = at + 1;
  if (end == PickList::End::kQuit) return std::nullopt;
  return at + 1;
}

void PickMarks(Terminal& terminal, const PickListLayout& layout,
               const std::vector<std::string>& items, std::vector<bool>* marks) {
  if (items.empty()) return;
  // Items without a mark start unmarked, and marks past the last item are dropped.
  marks->resize(items.size(), false);
  PickList list(terminal, layout, items, marks);
  int at = 0;
  // How the list ended is ignored: marks change in place as keys arrive, so Esc does not undo
  // them.
  list.Run(&at);
}

}  // namespace jolto::tk
