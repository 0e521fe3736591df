// The protocol list and form, the screen names form and the active packers list.
#include "editor/protocol_screens.h"

#include "common/archivers.h"
#include "common/text.h"
#include "editor/toolkit/entry_form.h"
#include "editor/toolkit/pick_list.h"
#include "editor/toolkit/window.h"

namespace jolto {

namespace {

using tk::FieldLayout;
using tk::LetterValue;
using tk::TextValue;
using tk::YesNoValue;

const tk::PickListLayout kProtocolList{"Protocols", tk::Rect{33, 8, 56, 22}, 24, false, false};
const tk::PickListLayout kPackerList{"Active Packers", tk::Rect{35, 10, 55, 18}, 0, false, false};

// Every slot gives an item, active or not and named or not, so that an item's place in the list is
// its slot number. The two prefixes are equally wide, which keeps the names aligned.
std::vector<std::string> ProtocolItems(const ConfigRecord& config) {
  std::vector<std::string> items;
  for (const ProtocolEntry& slot : config.Protocols) {
    items.push_back((slot.Active ? " * " : "   ") + slot.Name);
  }
  return items;
}

// Prompt and value share one row. The field keeps the address of the name, so the form edits the
// configuration's own string.
FieldLayout ScreenName(const std::string& prompt, int row, int prompt_col, int col,
                       std::string& name) {
  return FieldLayout{prompt, row, prompt_col, row, col, "XXXXXXXX", 8, TextValue{&name}};
}

}  // namespace

void EditProtocols(tk::Terminal& terminal, ConfigRecord& config) {
  int current = 1;
  for (;;) {
    tk::ClearScreen(terminal);
    // The items are built anew on each pass, so a name or active mark changed in the form shows
    // when the list returns.
    std::optional<int> chosen =
        tk::PickOne(terminal, kProtocolList, ProtocolItems(config), &current);
    if (!chosen) return;
    EditProtocol(terminal, config, *chosen);
  }
}

void EditProtocol(tk::Terminal& terminal, ConfigRecord& config, int slot) {
  // Slots count from 1. The checked access makes a bad number throw instead of touching other
  // memory: slot 0 gives -1, which as a size_t is far beyond the end.
  ProtocolEntry& p = config.Protocols.at(static_cast<size_t>(slot - 1));
  tk::FormLayout form;
  form.title = "Jolto Protocol Configuration";
  form.window = tk::Rect{4, 7, 75, 17};
  form.texts = {{2, 5, "Protocol " + NumberText(slot)}};
  // A default path found along PATH may be longer than the mask's 40 characters; the field then
  // shows it scrolled and keeps it whole unless it is edited.
  form.fields = {
      FieldLayout{"Active:", 2, 24, 2, 32, "Y", 1, YesNoValue{&p.Active}},
      FieldLayout{"Choice Char:", 2, 39, 2, 52, "A", 1,
                  LetterValue{&p.ChoiceChar, static_cast<char>(kConfigLimits.choice_char.low),
                              static_cast<char>(kConfigLimits.choice_char.high)}},
      FieldLayout{"Protocol Name:", 4, 5, 4, 20, std::string(20, 'X'), 20, TextValue{&p.Name}},
      FieldLayout{"Path\\Program.Ext:", 6, 5, 6, 23, std::string(40, 'X'), 40,
                  TextValue{&p.ProgramPath}},
      FieldLayout{"Send Command Line:", 8, 5, 8, 24, std::string(45, 'X'), 45,
                  TextValue{&p.SendCommand}},
      FieldLayout{"Recv Command Line:", 10, 5, 10, 24, std::string(45, 'X'), 45,
                  TextValue{&p.RecvCommand}},
  };
  tk::RunForm(terminal, form);
}

void EditScreenNames(tk::Terminal& terminal, ConfigRecord& config) {
  tk::FormLayout form;
  form.title = "Screen File Names";
  form.window = tk::Rect{5, 5, 68, 18};
  form.texts = {{7, 19, "Bulletin Screen File Names"}};
  form.fields = {
      ScreenName("Hello Screen File:", 2, 4, 23, config.WelcomeScreen),
      ScreenName("News Screen File:", 2, 36, 54, config.NewsScreen),
      ScreenName("GoodBye Screen File:", 4, 4, 25, config.GoodbyeScreen),
  };
  // Two bulletins to a row, left then right, rows 9 to 13.
  for (size_t n = 1; n <= config.Bulletins.size(); ++n) {
    // Integer division puts each pair on one row: 7 and 8 both give 3, hence row 12, with the odd
    // one on the left. Ten bulletins end on row 13; more would need a taller window.
    int row = 9 + static_cast<int>((n - 1) / 2);
    bool left = n % 2 == 1;
    form.fields.push_back(ScreenName(TwoDigits(static_cast<int>(n)) + ":", row, left ? 13 : 36,
                                     left ? 17 : 40, config.Bulletins[n - 1]));
  }
  tk::RunForm(terminal, form);
}

// The marks are edited in a separate list, because the picker takes a vector of bools, and are
// copied back to the configuration afterwards.
void EditActivePackers(tk::Terminal& terminal, ConfigRecord& config) {
  std::vector<std::string> items;
  std::vector<bool> marks;
  // The archive types have to be consecutive and start at 1: the copy back below relies on mark i
  // belonging to type i + 1.
  for (int type = kArchiveLzh; type <= kArchiveHyp; ++type) {
    // Drops the first character of the extension. An empty extension would make substr throw.
    items.push_back(" " + ArchiveExtension(type).substr(1) + " ");
    marks.push_back(config.PackerActive[static_cast<size_t>(type - 1)]);
  }
  tk::ClearScreen(terminal);
  tk::PickMarks(terminal, kPackerList, items, &marks);
  // Bounded by the marks and not by PackerActive, which is what leaves the slots past the last
  // listed type as they were.
  for (size_t i = 0; i < marks.size(); ++i) config.PackerActive[i] = marks[i];
}

}  // namespace jolto
