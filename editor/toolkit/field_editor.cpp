// Editing keys inside a text, number or letter field.
#include "editor/toolkit/field_editor.h"

#include <algorithm>

namespace jolto::tk {

FieldEditor::FieldEditor(std::string text, size_t limit, Accept accept, bool inserting)
    : text_(std::move(text)),
      limit_(std::max<size_t>(limit, 1)),
      accept_(accept),
      inserting_(inserting) {
  // Over-long text loses its tail, and the cursor is set after the cut so it cannot start beyond
  // the text.
  if (text_.size() > limit_) text_.resize(limit_);
  cursor_ = text_.size();
}

void FieldEditor::MoveTo(size_t position) {
  // Placing the cursor ends the fresh state, so the next character goes in there instead of
  // replacing the whole text.
  fresh_ = false;
  cursor_ = std::min(position, text_.size());
}

size_t FieldEditor::FirstShown(size_t width) {
  // A field as wide as its limit never scrolls: the cursor after a full text is drawn on the
  // last character.
  if (width >= limit_) return 0;
  // first_shown_ is kept between calls, so the view moves only as far as the cursor forces it.
  // With width 40 and the cursor at 48 it becomes 48 - 40 + 1 = 9, which puts the cursor in the
  // last column.
  if (cursor_ < first_shown_) first_shown_ = cursor_;
  if (cursor_ >= first_shown_ + width) first_shown_ = cursor_ - width + 1;
  return first_shown_;
}

FieldEditor::Result FieldEditor::Type(uint8_t c) {
  bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (accept_ == Accept::kDigits && (c < '0' || c > '9')) return Result::kRefused;
  if (accept_ == Accept::kLetter) {
    if (!letter) return Result::kRefused;
    if (c >= 'a') c = static_cast<uint8_t>(c - ('a' - 'A'));
  }
  // The mask checks come first, so a character they refuse leaves the text as it was. A
  // one-character field is emptied each time, or the length check below would refuse its second
  // character.
  if (fresh_ || limit_ == 1) {
    text_.clear();
    cursor_ = 0;
  }
  fresh_ = false;
  auto ch = static_cast<char>(c);
  // At the end of the text there is nothing to overwrite, so the character is added and the limit
  // applies in both modes.
  if (inserting_ || cursor_ >= text_.size()) {
    if (text_.size() >= limit_) return Result::kRefused;
    text_.insert(cursor_, 1, ch);
  } else {
    text_[cursor_] = ch;
  }
  ++cursor_;
  return Result::kHandled;
}

FieldEditor::Result FieldEditor::Handle(const Key& key) {
  switch (key.code) {
    case KeyCode::kChar:
      return Type(key.ch);
    case KeyCode::kUnmappable:
      return Result::kRefused;
    case KeyCode::kInsert:
      inserting_ = !inserting_;
      return Result::kHandled;
    case KeyCode::kLeft:
    case KeyCode::kRight:
    case KeyCode::kHome:
    case KeyCode::kEnd:
    case KeyCode::kBackspace:
    case KeyCode::kDelete:
    case KeyCode::kClearField:
      break;
    default:
      return Result::kNotMine;
  }
  // Keys left to the form have returned by now, so they do not stop the next character from
  // replacing the text.
  fresh_ = false;
  switch (key.code) {
    case KeyCode::kLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case KeyCode::kRight:
      if (cursor_ < text_.size()) ++cursor_;
      break;
    case KeyCode::kHome:
      cursor_ = 0;
      break;
    case KeyCode::kEnd:
      cursor_ = text_.size();
      break;
    case KeyCode::kBackspace:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      break;
    case KeyCode::kDelete:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      break;
    default:  // kClearField
      text_.clear();
      cursor_ = 0;
      break;
  }
  return Result::kHandled;
}

}  // namespace jolto::tk
