// Data-entry forms: prompts, fixed texts and fields in a framed window, described by a table of
// field descriptors. Each field edits a value in place; the cursor goes through the fields in
// table order.
//
// Field kinds, by the value they edit and their mask: text ("X"s: any character, at most as many
// as the mask has), number ("9"s, with an allowed range), letter ("A", with an allowed range),
// yes/no ("Y", shown as Y or N: Y or T sets it, N or F clears it, Space turns it over), and
// openers, which the cursor never stays in: entering one runs its action (a chooser or a list
// over the form) and moves on in the direction the cursor was going.
//
// Keys: Enter, Tab and Down go to the next field, Shift-Tab and Up to the previous one (round
// from the last to the first and back), PgUp and PgDn to the first and last; Esc, Ctrl-Enter,
// Ctrl-K D and Ctrl-K Q close the form; F1 does nothing. Inside text, number and letter fields
// the editing keys of FieldEditor. A value outside its field's range is refused with a beep and
// the cursor stays, whether it was leaving the field or closing the form. Mouse: a click on a
// field goes to it (and on the current one moves the cursor there), the right button closes
// the form.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "editor/toolkit/terminal.h"
#include "editor/toolkit/window.h"

namespace jolto::tk {

struct TextValue {
  std::string* text;
};

struct NumberValue {
  std::variant<uint8_t*, uint16_t*> number;
  long low;
  long high;
};

struct LetterValue {
  char* letter;
  char low;
  char high;
  bool blank_allowed = false;  // an empty field stores a blank
};

// A bool, or the bits of mask in a byte (set together, cleared together; the other bits stay).
struct YesNoValue {
  bool* flag = nullptr;
  uint8_t* bits = nullptr;
  uint8_t mask = 0;
};

struct OpenerValue {
  std::function<void()> open;
  std::function<std::string()> shown;  // the field's text
};

using FieldValue = std::variant<TextValue, NumberValue, LetterValue, YesNoValue, OpenerValue>;

// Rows and columns count from 1 at the interior's top-left corner.
struct FieldLayout {
  std::string prompt;
  int prompt_row = 1;
  int prompt_col = 1;
  int row = 1;
  int col = 1;
  std::string mask;
  int width = 1;
  FieldValue value;
};

struct FormText {
  int row = 1;
  int col = 1;
  std::string text;
};

struct FormLayout {
  std::string title;
  Rect window;
  std::vector<FormText> texts;
  std::vector<FieldLayout> fields;
};

// A table the form cannot be built from.
class FormBuildError : public std::runtime_error {
 public:
  enum Code {
    kOutsideWindow = 1,  // a prompt, text or field does not lie inside the window
    kBadMask = 2,        // a mask that is empty or does not suit its field's kind
    kNoEditableField = 3,
  };
  explicit FormBuildError(Code code) : std::runtime_error("entry screen"), code_(code) {}
  int code() const { return code_; }

 private:
  Code code_;
};

// Clears the screen, shows the form and runs it until it is closed. Throws FormBuildError
// before drawing anything when the table is faulty.
void RunForm(Terminal& terminal, const FormLayout& layout);

}  // namespace jolto::tk
