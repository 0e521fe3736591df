// Editing inside one field: what each key sequence leaves in the field, where the cursor stands,
// and how many keys were refused.
#include "editor/toolkit/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jolto::tk {
namespace {

// Characters are typed as they stand; <home>, <end>, <left>, <right>, <bs>, <del>, <ins>,
// <clr> (Ctrl-Y) and <tab> (a key that is not the field's) stand for those keys.
std::vector<Key> Keys(const std::string& script) {
  struct Named {
    const char* name;
    KeyCode code;
  };
  const Named named[] = {
      {"<home>", KeyCode::kHome},   {"<end>", KeyCode::kEnd},        {"<left>", KeyCode::kLeft},
      {"<right>", KeyCode::kRight}, {"<bs>", KeyCode::kBackspace},   {"<del>", KeyCode::kDelete},
      {"<ins>", KeyCode::kInsert},  {"<clr>", KeyCode::kClearField}, {"<tab>", KeyCode::kTab}};
  std::vector<Key> keys;
  for (size_t i = 0; i < script.size();) {
    bool found = false;
    for (const Named& n : named) {
      std::string name = n.name;
      if (script.compare(i, name.size(), name) == 0) {
        keys.push_back(Key{n.code});
        i += name.size();
        found = true;
        break;
      }
    }
    if (found) continue;
    Key k{KeyCode::kChar};
    k.ch = static_cast<uint8_t>(script[i++]);
    keys.push_back(k);
  }
  return keys;
}

struct Case {
  const char* what;
  std::string initial;
  size_t limit;
  FieldEditor::Accept accept;
  bool inserting;
  std::string keys;
  std::string text;
  size_t cursor;
  int refused;
};

using A = FieldEditor::Accept;

const Case kCases[] = {
    {"the first character typed replaces the text", "BBSID", 8, A::kAny, true, "ab", "ab", 2, 0},
    {"an editing key first keeps the text", "BBSID", 8, A::kAny, true, "<end>X", "BBSIDX", 6, 0},
    {"the mask's length is the limit", "", 8, A::kAny, true, "ABCDEFGHI", "ABCDEFGH", 8, 1},
    {"a full field refuses inserting", "ABCDEFGH", 8, A::kAny, true, "<home>X", "ABCDEFGH", 0, 1},
    {"overwriting a full field", "ABCDEFGH", 8, A::kAny, true, "<home><ins>XY", "XYCDEFGH", 2, 0},
    {"overwriting past the end of a full field", "ABCDEFGH", 8, A::kAny, false, "<end>Z",
     "ABCDEFGH", 8, 1},
    {"inserting in the middle", "ACD", 8, A::kAny, true, "<home><right>B", "ABCD", 2, 0},
    {"backspace and delete", "ABCD", 8, A::kAny, true, "<left><bs><home><del>", "BD", 0, 0},
    {"backspace at the start does nothing", "AB", 8, A::kAny, true, "<home><bs>", "AB", 0, 0},
    {"Ctrl-Y clears the field", "C:\\TEMP\\", 40, A::kAny, true, "<clr>D:", "D:", 2, 0},
    {"the cursor stops at the ends", "AB", 8, A::kAny, true, "<right><right><left><left><left>",
     "AB", 0, 0},
    {"a number field takes digits only", "2000", 4, A::kDigits, true, "1x5", "15", 2, 1},
    {"a one-digit field takes each digit over", "1", 1, A::kDigits, true, "23", "3", 1, 0},
    {"a letter is upper-cased and replaces the last", "Z", 1, A::kLetter, true, "yq", "Q", 1, 0},
    {"a letter field takes no digit", "", 1, A::kLetter, true, "7", "", 0, 1},
    {"a key that is not the field's changes nothing", "AB", 8, A::kAny, true, "<tab>", "AB", 2, 0},
};

TEST(FieldEditor, KeysLeaveTheTextAndCursorExpected) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FieldEditor editor(c.initial, c.limit, c.accept, c.inserting);
    int refused = 0;
    for (const Key& k : Keys(c.keys)) {
      if (editor.Handle(k) == FieldEditor::Result::kRefused) ++refused;
    }
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.cursor(), c.cursor);
    EXPECT_EQ(refused, c.refused);
  }
}

TEST(FieldEditor, TextLongerThanTheFieldScrollsWithTheCursor) {
  // A 48-character program path in a 40-character field: kept whole, and what is shown follows
  // the cursor.
  const std::string path = "/usr/local/lib/transfer-programs/bin/lsz-wrapper";
  FieldEditor editor(path, path.size(), FieldEditor::Accept::kAny, true);
  EXPECT_EQ(editor.FirstShown(40), path.size() - 39);
  editor.Handle(Key{KeyCode::kHome});
  EXPECT_EQ(editor.FirstShown(40), 0u);
  Key x{KeyCode::kChar};
  x.ch = 'x';
  EXPECT_EQ(editor.Handle(x), FieldEditor::Result::kRefused);  // no longer than it was
  EXPECT_EQ(editor.text(), path);
  // As wide as its limit, a full field never scrolls.
  FieldEditor full("ABCDEFGH", 8, FieldEditor::Accept::kAny, true);
  EXPECT_EQ(full.FirstShown(8), 0u);
}

}  // namespace
}  // namespace jolto::tk
