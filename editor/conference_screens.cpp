// The area list, the conference form and the fast switch lists.
#include "editor/conference_screens.h"

#include "common/text.h"
#include "editor/area_lists.h"
#include "editor/toolkit/entry_form.h"
#include "editor/toolkit/pick_list.h"
#include "editor/toolkit/window.h"

namespace jolto {

namespace {

using tk::FieldLayout;
using tk::OpenerValue;
using tk::TextValue;
using tk::YesNoValue;

// Bits 0 to 25 are networks A to Z; the conference form stores no other.
constexpr uint32_t kNetworkBits = (1U << NetworkSet::kNetworks) - 1;

// Each row pairs a list title with a getter and a setter, so that EditAreaSwitch can treat a plain
// bool field and a bit reached through accessors alike. The lambdas capture nothing, which lets
// them become plain function pointers in a constexpr table.
struct SwitchRow {
  const char* title;
  bool (*get)(const AreaConfig&);
  void (*set)(AreaConfig&, bool);
};

// In the order of AreaSwitch.
constexpr SwitchRow kSwitches[] = {
    {"Areas Allowing Ansi", [](const AreaConfig& a) { return a.AllowAnsi; },
     [](AreaConfig& a, bool on) { a.AllowAnsi = on; }},
    {"Areas Allowing Hi-bit Characters", [](const AreaConfig& a) { return a.AllowHiBit(); },
     [](AreaConfig& a, bool on) { a.SetAllowHiBit(on); }},
    {"Areas Stripping Taglines", [](const AreaConfig& a) { return a.StripTagLines; },
     [](AreaConfig& a, bool on) { a.StripTagLines = on; }},
    {"Areas Allowing TearLine Text", [](const AreaConfig& a) { return a.KeepTearLine(); },
     [](AreaConfig& a, bool on) { a.SetKeepTearLine(on); }},
    {"Areas To Convert TagLines to Origin Lines",
     [](const AreaConfig& a) { return a.TagToOrigin(); },
     [](AreaConfig& a, bool on) { a.SetTagToOrigin(on); }},
};

// For a switch held as one bit of AreaFlags: the bool pointer is null, and the flags byte and bit
// are given instead. The value points into the area, so the area must outlive the form.
YesNoValue AreaBit(AreaConfig& a, uint8_t bit) {
  return YesNoValue{nullptr, &a.AreaFlags, bit};
}

}  // namespace

// The position is kept outside the loop and handed to PickOne by address, which is how the list
// reopens on the area just edited. Leaving the list without a choice ends the loop.
void EditConferences(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas) {
  const std::vector<std::string> items = AreaItems(areas);
  int current = 1;
  for (;;) {
    tk::ClearScreen(terminal);
    std::optional<int> chosen = tk::PickOne(terminal, AreaListLayout("Areas"), items, &current);
    if (!chosen) return;
    EditConference(terminal, config, areas, *chosen);
  }
}

void EditConference(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas,
                    int area) {
  // A reference into the configuration: the fields point at its members and the openers capture
  // it, so edits land in config directly, with no copy to store afterwards.
  AreaConfig& a = config.Area(area);
  tk::FormLayout form;
  form.title = "Conference Configuration";
  form.window = tk::Rect{11, 7, 67, 19};
  form.texts = {{2, 5, NumberText(area) + " " + areas.Area(area).AreaName}};
  form.fields = {
      FieldLayout{"Short Name:", 4, 5, 4, 17, "XXXXXXXXXXXX", 12, TextValue{&a.ShortName}},
      FieldLayout{"Available:", 6, 5, 6, 16, "XXX", 3,
                  OpenerValue{[&] { PickChoiceMode(terminal, 30, 13, a.Availability); },
                              [&] { return ChoiceModeText(a.Availability); }}},
      FieldLayout{"Network Type:", 6, 27, 6, 41, "X", 1,
                  OpenerValue{[&] {
                                PickNetworks(terminal, a.Networks);
                                // PickNetworks leaves bits 26 to 31 alone, so they are cleared
                                // here: 0x80000004 becomes 0x00000004, network C only. This
                                // happens on opening the list, even if no mark is changed.
                                a.Networks.bits &= kNetworkBits;
                              },
                              [] { return std::string("*"); }}},
      FieldLayout{"Strip TagLines:", 8, 5, 8, 21, "Y", 1, YesNoValue{&a.StripTagLines}},
      FieldLayout{"Allow Hi-Bit Chars:", 8, 27, 8, 47, "Y", 1, AreaBit(a, AreaConfig::kAllowHiBit)},
      FieldLayout{"Allow Ansi:", 10, 5, 10, 17, "Y", 1, YesNoValue{&a.AllowAnsi}},
      FieldLayout{"Keep Tear Line Text:", 12, 5, 12, 26, "Y", 1,
                  AreaBit(a, AreaConfig::kKeepTearLine)},
      FieldLayout{"Convert Tag To Origin:", 12, 29, 12, 52, "Y", 1,
                  AreaBit(a, AreaConfig::kTagToOrigin)},
  };
  tk::RunForm(terminal, form);
}

void EditAreaSwitch(tk::Terminal& terminal, ConfigRecord& config, const MessageAreas& areas,
                    AreaSwitch which) {
  // The enum value is the row index, so kStripTagLines (2) takes the third row; reordering either
  // one alone would edit the wrong switch.
  const SwitchRow& row = kSwitches[static_cast<size_t>(which)];
  std::vector<bool> marks;
  // Mark i belongs to config.Areas[i], which is area i+1, the same numbering as the items of
  // AreaItems.
  for (const AreaConfig& a : config.Areas) marks.push_back(row.get(a));
  tk::ClearScreen(terminal);
  tk::PickMarks(terminal, AreaListLayout(row.title), AreaItems(areas), &marks);
  // Every area is written back, marked or not, and there is no way to cancel; an area whose mark
  // did not change gets its old value again.
  for (size_t i = 0; i < config.Areas.size(); ++i) row.set(config.Areas[i], marks[i]);
}

}  // namespace jolto
