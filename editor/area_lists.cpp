// Area, network and Yes/No/Ask lists.
#include "editor/area_lists.h"

#include <optional>

#include "common/text.h"

namespace jolto {

// Turns the editor's settings into pick lists and carries the answers back into the caller's
// objects. Areas and networks are marked in lists of one shared layout, and every mark is written
// back; the two three-way settings use a small chooser that changes nothing when it is quit. List
// items and numbers count from 1 while the vectors count from 0, hence the shifts by one.
std::vector<std::string> AreaItems(const MessageAreas& areas) {
  std::vector<std::string> items;
  for (int n = 1; n <= kMessageAreaCount; ++n) {
    // The number is padded to four places so that the names line up: area 7 gives "7", three
    // spaces, then its name.
    items.push_back(PadRight(NumberText(n), ' ', 4) + areas.Area(n).AreaName);
  }
  return items;
}

tk::PickListLayout AreaListLayout(const std::string& title) {
  return tk::PickListLayout{title, tk::Rect{3, 8, 76, 22}, 24, true, false};
}

void PickAreas(tk::Terminal& terminal, const MessageAreas& areas, AreaSet& set) {
  std::vector<bool> marks;
  for (int n = 1; n <= kMessageAreaCount; ++n) marks.push_back(set.Contains(n));
  tk::PickMarks(terminal, AreaListLayout("Areas"), AreaItems(areas), &marks);
  // Every area is written, cleared marks included, so the set ends up equal to marks; area 1 is
  // read from marks[0].
  for (int n = 1; n <= kMessageAreaCount; ++n) set.Set(n, marks[static_cast<size_t>(n - 1)]);
}

void PickNetworks(tk::Terminal& terminal, NetworkSet& networks) {
  std::vector<std::string> items;
  std::vector<bool> marks;
  for (int k = 1; k <= NetworkSet::kNetworks; ++k) {
    // Network 1 is shown as A, network 3 as C.
    items.push_back(std::string("Network - ") + static_cast<char>('A' + k - 1));
    marks.push_back(networks.Contains(k));
  }
  tk::PickMarks(terminal, AreaListLayout("Net Status"), items, &marks);
  for (int k = 1; k <= NetworkSet::kNetworks; ++k) {
    networks.Set(k, marks[static_cast<size_t>(k - 1)]);
  }
}

std::string ChoiceModeText(ChoiceMode mode) {
  switch (mode) {
    case ChoiceMode::kYes:
      return "Yes";
    case ChoiceMode::kNo:
      return "No";
    case ChoiceMode::kAsk:
      return "Ask";
  }
  // Reached only by a value that no case names; it shows as empty text.
  return {};
}

namespace {

// Item n of the three, 1-based; none when the chooser was quit.
std::optional<int> PickOfThree(tk::Terminal& terminal, int col, int row,
                               const std::vector<std::string>& items, int current) {
  // The box is placed relative to its top left corner: col 10 and row 5 give the corners 10, 5 and
  // 15, 11.
  const tk::PickListLayout layout{"", tk::Rect{col, row, col + 5, row + 6}, 5, false, false};
  return tk::PickOne(terminal, layout, items, &current);
}

}  // namespace

void PickChoiceMode(tk::Terminal& terminal, int col, int row, ChoiceMode& mode) {
  const std::optional<int> chosen =
      PickOfThree(terminal, col, row, {"Yes", "No", "Ask"}, static_cast<int>(mode) + 1);
  if (chosen) mode = static_cast<ChoiceMode>(*chosen - 1);
}

std::string Utf8CallersText(Utf8Callers mode) {
  switch (mode) {
    case Utf8Callers::kNo:
      return "No";
    case Utf8Callers::kYes:
      return "Yes";
    case Utf8Callers::kAsk:
      return "Ask";
  }
  return {};
}

void PickUtf8Callers(tk::Terminal& terminal, int col, int row, ConfigRecord& config) {
  // No comes before Yes here, unlike in PickChoiceMode; swapping the texts would store the
  // opposite answer.
  const std::optional<int> chosen = PickOfThree(terminal, col, row, {"No", "Yes", "Ask"},
                                                static_cast<int>(config.Utf8CallersMode()) + 1);
  if (chosen) config.SetUtf8CallersMode(static_cast<Utf8Callers>(*chosen - 1));
}

}  // namespace jolto
