// The form's checks of its table, drawing, field moves and the storing of field values.
#include "editor/toolkit/entry_form.h"

#include <algorithm>
#include <optional>

#include "editor/toolkit/field_editor.h"

namespace jolto::tk {

namespace {

// The explicit test for empty matters because all_of is true for an empty range. With single set,
// "A" passes and "AA" fails.
bool MaskOf(const std::string& mask, char c, bool single) {
  if (mask.empty() || (single && mask.size() != 1)) return false;
  return std::all_of(mask.begin(), mask.end(), [c](char m) { return m == c; });
}

// The visit needs one overload per alternative of FieldValue, so a new field kind will not compile
// until its mask rule is added here.
bool MaskSuits(const FieldLayout& f) {
  struct Check {
    const std::string& mask;
    bool operator()(const TextValue&) const { return MaskOf(mask, 'X', false); }
    bool operator()(const NumberValue&) const { return MaskOf(mask, '9', false); }
    bool operator()(const LetterValue&) const { return MaskOf(mask, 'A', true); }
    bool operator()(const YesNoValue&) const { return MaskOf(mask, 'Y', true); }
    bool operator()(const OpenerValue&) const { return MaskOf(mask, 'X', false); }
  };
  return f.width >= 1 && std::visit(Check{f.mask}, f.value);
}

bool IsOpener(const FieldLayout& f) {
  return std::holds_alternative<OpenerValue>(f.value);
}

// Form relies on what is checked here: every width is at least 1, there is at least one field, and
// at least one field is not an opener. The first fault found is thrown, texts before fields.
void Validate(const FormLayout& layout) {
  const int height = layout.window.Height();
  const int width = layout.window.Width();
  auto inside = [&](int row, int col, size_t len) {
    // For a window 78 wide, 8 characters at column 71 end at 70 + 8 = 78 and fit; at column 72
    // they do not.
    return row >= 1 && row <= height && col >= 1 && col - 1 + static_cast<int>(len) <= width;
  };
  for (const FormText& t : layout.texts) {
    if (!inside(t.row, t.col, t.text.size())) throw FormBuildError(FormBuildError::kOutsideWindow);
  }
  bool editable = false;
  for (const FieldLayout& f : layout.fields) {
    // A width below 1 is measured as one cell here, so MaskSuits is what rejects it, as kBadMask.
    if (!inside(f.prompt_row, f.prompt_col, f.prompt.size()) ||
        !inside(f.row, f.col, static_cast<size_t>(std::max(f.width, 1)))) {
      throw FormBuildError(FormBuildError::kOutsideWindow);
    }
    if (!MaskSuits(f)) throw FormBuildError(FormBuildError::kBadMask);
    editable = editable || !IsOpener(f);
  }
  if (!editable) throw FormBuildError(FormBuildError::kNoEditableField);
}

long GetNumber(const NumberValue& v) {
  return std::visit([](auto* p) { return static_cast<long>(*p); }, v.number);
}

// The cast narrows without a check, so n must already fit the target: 300 through a uint8_t
// pointer would be stored as 44. Commit tests the field's range first.
void SetNumber(const NumberValue& v, long n) {
  std::visit([n](auto* p) { *p = static_cast<std::remove_reference_t<decltype(*p)>>(n); },
             v.number);
}

// Any one bit of the mask counts as yes: with mask 0x06, a byte of 0x02 reads as Y. bits is
// followed only when flag is null.
bool GetYesNo(const YesNoValue& v) {
  return v.flag != nullptr ? *v.flag : (*v.bits & v.mask) != 0;
}

void SetYesNo(const YesNoValue& v, bool on) {
  if (v.flag != nullptr) {
    *v.flag = on;
  } else {
    *v.bits = static_cast<uint8_t>(on ? (*v.bits | v.mask) : (*v.bits & ~v.mask));
  }
}

// Holds the terminal and the layout by reference, so both must outlive it. editor_ exists only
// while a text, number or letter field is current; what is typed stays there until Commit stores
// it.
class Form {
 public:
  Form(Terminal& terminal, const FormLayout& layout) : terminal_(terminal), layout_(layout) {}

  // The editor gets each key first, and only keys it answers with kNotMine go on to the form's
  // commands.
  void Run() {
    Enter(0, +1);
    for (;;) {
      Draw();
      Key key = terminal_.ReadKey();
      if (editor_) {
        FieldEditor::Result r = editor_->Handle(key);
        // Kept outside the editor because Enter builds a new one for each field, and the Ins
        // setting has to carry over.
        inserting_ = editor_->inserting();
        if (r == FieldEditor::Result::kRefused) terminal_.Beep();
        if (r != FieldEditor::Result::kNotMine) continue;
      }
      // A yes/no field has no editor, so its characters arrive here.
      if (key.code == KeyCode::kChar) {
        TypeYesNo(key.ch);
        continue;
      }
      if (Command(key)) return;
    }
  }

 private:
  const FieldLayout& Field(int i) const { return layout_.fields[static_cast<size_t>(i)]; }
  int Count() const { return static_cast<int>(layout_.fields.size()); }
  // Adding Count() before the second remainder handles -1, since C++ gives a negative remainder:
  // with 5 fields, -1 becomes (-1 + 5) % 5 = 4.
  int Wrap(int i) const { return (i % Count() + Count()) % Count(); }

  // True when the form is to close.
  bool Command(const Key& key) {
    switch (key.code) {
      case KeyCode::kEnter:
      case KeyCode::kTab:
      case KeyCode::kDown:
        Move(Wrap(cur_ + 1), +1);
        return false;
      case KeyCode::kShiftTab:
      case KeyCode::kUp:
        Move(Wrap(cur_ - 1), -1);
        return false;
      case KeyCode::kPageUp:
        Move(0, +1);
        return false;
      case KeyCode::kPageDown:
        // The direction is backward so that, if the last field is an opener, the cursor ends on an
        // editable field before it rather than wrapping to the top.
        Move(Count() - 1, -1);
        return false;
      case KeyCode::kEscape:
      case KeyCode::kCtrlEnter:
      case KeyCode::kCloseForm:
        return Close();
      case KeyCode::kMouse:
        return Mouse(key);
      default:
        return false;
    }
  }

  // Esc comes through here too, so closing stores the current field and does not cancel earlier
  // changes.
  bool Close() {
    if (Commit()) return true;
    terminal_.Beep();
    return false;
  }

  bool Mouse(const Key& key) {
    if (key.button == MouseButton::kRight) return Close();
    if (key.button != MouseButton::kLeft) return false;
    // The inverse of the sum in Draw: with the window's top at 5, a click on row 7 is form row 3.
    int row = key.row - layout_.window.top + 1;
    int col = key.col - layout_.window.left + 1;
    for (int i = 0; i < Count(); ++i) {
      const FieldLayout& f = Field(i);
      if (f.row != row || col < f.col || col >= f.col + f.width) continue;
      if (i == cur_) {
        if (editor_) {
          // The click counts from the first visible character: if the text is scrolled by 4, a
          // click on the field's third cell goes to position 6.
          size_t first = editor_->FirstShown(static_cast<size_t>(f.width));
          editor_->MoveTo(first + static_cast<size_t>(col - f.col));
        }
      } else {
        Move(i, +1);
      }
      break;
    }
    return false;
  }

  // Writes straight to the caller's value, so Commit has nothing left to do for this kind of
  // field.
  void TypeYesNo(uint8_t c) {
    const auto* yes_no = std::get_if<YesNoValue>(&Field(cur_).value);
    if (yes_no == nullptr) return;
    switch (c) {
      case 'Y':
      case 'y':
      case 'T':
      case 't':
        SetYesNo(*yes_no, true);
        break;
      case 'N':
      case 'n':
      case 'F':
      case 'f':
        SetYesNo(*yes_no, false);
        break;
      case ' ':
        SetYesNo(*yes_no, !GetYesNo(*yes_no));
        break;
      default:
        terminal_.Beep();
        break;
    }
  }

  // When Commit refuses, cur_ and editor_ are untouched, so the typed text stays for correction.
  void Move(int target, int direction) {
    if (!Commit()) {
      terminal_.Beep();
      return;
    }
    Enter(target, direction);
  }

  // Makes the field current; an opener runs over the form and the cursor goes on past it. The
  // table holds a field that is not an opener, so this ends.
  void Enter(int index, int direction) {
    cur_ = index;
    // Must go before the Draw below, or Shown would give the old field's text for the opener.
    editor_.reset();
    while (IsOpener(Field(cur_))) {
      Draw();
      std::get<OpenerValue>(Field(cur_).value).open();
      cur_ = Wrap(cur_ + direction);
    }
    const FieldLayout& f = Field(cur_);
    const size_t mask = f.mask.size();
    if (const auto* t = std::get_if<TextValue>(&f.value)) {
      // A value already longer than the mask raises the limit, so entering the field does not cut
      // it: 12 characters under a mask of 8 give a limit of 12.
      editor_.emplace(*t->text, std::max(mask, t->text->size()), FieldEditor::Accept::kAny,
                      inserting_);
    } else if (const auto* n = std::get_if<NumberValue>(&f.value)) {
      std::string digits = std::to_string(GetNumber(*n));
      editor_.emplace(digits, std::max(mask, digits.size()), FieldEditor::Accept::kDigits,
                      inserting_);
    } else if (const auto* l = std::get_if<LetterValue>(&f.value)) {
      // A stored blank is edited as empty text; Commit turns it back.
      std::string letter = *l->letter == ' ' ? std::string() : std::string(1, *l->letter);
      editor_.emplace(letter, 1, FieldEditor::Accept::kLetter, inserting_);
    }
  }

  // Stores what the current field holds; false when it is out of its range.
  bool Commit() {
    if (!editor_) return true;
    const FieldLayout& f = Field(cur_);
    const std::string& text = editor_->text();
    if (const auto* t = std::get_if<TextValue>(&f.value)) {
      *t->text = text;
    } else if (const auto* n = std::get_if<NumberValue>(&f.value)) {
      // An empty number counts as 0 and still has to pass the range, so it is refused where low is
      // 1.
      long v = text.empty() ? 0 : std::stol(text);
      if (v < n->low || v > n->high) return false;
      SetNumber(*n, v);
    } else if (const auto* l = std::get_if<LetterValue>(&f.value)) {
      if (text.empty()) {
        if (!l->blank_allowed) return false;
        *l->letter = ' ';
      } else {
        if (text[0] < l->low || text[0] > l->high) return false;
        *l->letter = text[0];
      }
    }
    return true;
  }

  std::string Shown(int i) {
    const FieldLayout& f = Field(i);
    const auto width = static_cast<size_t>(f.width);
    std::string text;
    if (i == cur_ && editor_) {
      text = editor_->text().substr(editor_->FirstShown(width));
    } else if (const auto* t = std::get_if<TextValue>(&f.value)) {
      text = *t->text;
    } else if (const auto* n = std::get_if<NumberValue>(&f.value)) {
      text = std::to_string(GetNumber(*n));
    } else if (const auto* l = std::get_if<LetterValue>(&f.value)) {
      text = std::string(1, *l->letter);
    } else if (const auto* y = std::get_if<YesNoValue>(&f.value)) {
      text = GetYesNo(*y) ? "Y" : "N";
    } else {
      text = std::get<OpenerValue>(f.value).shown();
    }
    // Pads or cuts to exactly the field's width, so the field's colour covers all its cells: "42"
    // in width 5 gets three blanks.
    text.resize(width, ' ');
    return text;
  }

  // Repaints everything each time, which also removes whatever an opener drew over the form.
  void Draw() {
    const Rect& w = layout_.window;
    ClearScreen(terminal_);
    DrawWindow(terminal_, w, layout_.title);
    for (const FormText& t : layout_.texts) {
      terminal_.Put(w.top + t.row - 1, w.left + t.col - 1, t.text, palette::kText);
    }
    for (int i = 0; i < Count(); ++i) {
      const FieldLayout& f = Field(i);
      terminal_.Put(w.top + f.prompt_row - 1, w.left + f.prompt_col - 1, f.prompt,
                    palette::kWindow);
      terminal_.Put(w.top + f.row - 1, w.left + f.col - 1, Shown(i),
                    i == cur_ ? palette::kCurrentField : palette::kField);
    }
    const FieldLayout& f = Field(cur_);
    int offset = 0;
    CursorShape shape = CursorShape::kOverwrite;
    if (editor_) {
      const auto width = static_cast<size_t>(f.width);
      size_t at = editor_->cursor() - editor_->FirstShown(width);
      // After the last character of a full field the cursor would fall outside it: at 8 in a field
      // of width 8, it is shown on the last cell, offset 7.
      offset = static_cast<int>(std::min(at, width - 1));
      shape = editor_->inserting() ? CursorShape::kInsert : CursorShape::kOverwrite;
    }
    terminal_.SetCursor(w.top + f.row - 1, w.left + f.col - 1 + offset, shape);
  }

  Terminal& terminal_;
  const FormLayout& layout_;
  int cur_ = 0;
  std::optional<FieldEditor> editor_;
  bool inserting_ = true;
};

}  // namespace

void RunForm(Terminal& terminal, const FormLayout& layout) {
  Validate(layout);
  Form(terminal, layout).Run();
}

}  // namespace jolto::tk
