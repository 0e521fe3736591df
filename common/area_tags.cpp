// Echo tags of the message areas.
#include "common/area_tags.h"

#include <algorithm>

#include "common/text.h"

namespace jolto {
namespace {

bool IsTagChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A gap is only remembered and becomes '_' once a usable character follows an earlier one, so "
// Sysop's corner!  " gives SYSOP_S_CORNER.
std::string NameTag(const std::string& name) {
  std::string tag;
  bool gap = false;
  for (char c : UpperCase(name)) {
    if (!IsTagChar(c)) {
      gap = true;
      continue;
    }
    if (gap && !tag.empty()) tag.push_back('_');
    gap = false;
    tag.push_back(c);
  }
  // The cut can end on a '_': THE_QUITE_LONG_NAME_ is exactly 20 characters.
  tag.resize(std::min(tag.size(), kMaxAreaTag));
  while (!tag.empty() && tag.back() == '_') tag.pop_back();
  return tag;
}

// True for empty text too.
bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

AreaTags::AreaTags(const ConfigRecord& config, const MessageAreas& areas) {
  for (int area = 1; area <= PerArea<std::string>::kAreas; ++area) {
    if (!areas.Exists(area)) continue;
    const std::string& short_name = config.Area(area).ShortName;
    std::string tag = NameTag(short_name.empty() ? areas.Area(area).AreaName : short_name);
    // AreaOf sees only the tags set so far, so the lower area keeps a shared name. Refusing digits
    // stops a name "5" from taking area 5's number.
    if (tag.empty() || AllDigits(tag) || AreaOf(tag) != 0) tag = NumberText(area);
    tags_[area] = tag;
  }
}

int AreaTags::AreaOf(std::string_view tag) const {
  // Absent areas hold empty tags, which an empty search would match.
  if (tag.empty()) return 0;
  const std::string upper = UpperCase(std::string(tag));
  for (int area = 1; area <= PerArea<std::string>::kAreas; ++area) {
    if (tags_[area] == upper) return area;
  }
  return 0;
}

}  // namespace jolto
