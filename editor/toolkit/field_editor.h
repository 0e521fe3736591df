// The text being typed into one field of a form: its characters, the cursor, inserting or
// overwriting, the length limit of the field's mask and the characters the mask accepts.
//
// Keys: the cursor starts after the text, and a character typed before any other key replaces
// the whole text, as when a field is entered with its text selected. Characters are typed at the
// cursor (into a field of one character, each replaces the one there); Left and Right move a
// character, Home and End to the ends, Backspace removes the character before the cursor and
// Delete the one under it, Ctrl-Y clears the field, Ins switches between inserting and
// overwriting. A character the mask does not take, or one more than its length allows, is
// refused.
#pragma once

#include <cstddef>
#include <string>

#include "editor/toolkit/keys.h"

namespace jolto::tk {

class FieldEditor {
 public:
  enum class Accept {
    kAny,     // "X"
    kDigits,  // "9"
    kLetter,  // "A": letters, upper-cased
  };
  enum class Result {
    kHandled,
    kRefused,  // an editing key that could not be carried out: beep
    kNotMine,  // not an editing key: the form's
  };

  // limit: the most characters the field holds (at least 1).
  FieldEditor(std::string text, size_t limit, Accept accept, bool inserting);

  Result Handle(const Key& key);
  // Puts the cursor at a character (a mouse click), as near as the text allows.
  void MoveTo(size_t position);

  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }
  bool inserting() const { return inserting_; }
  // The first character shown in a field of the width given (at least 1): a text longer than
  // the field scrolls so the cursor stays in sight.
  size_t FirstShown(size_t width);

 private:
  Result Type(uint8_t c);

  std::string text_;
  size_t limit_;
  Accept accept_;
  bool inserting_;
  bool fresh_ = true;  // no key yet since the field was entered
  size_t cursor_ = 0;
  size_t first_shown_ = 0;
};

}  // namespace jolto::tk
