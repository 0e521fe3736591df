// The echo tags by which packet forms that name areas in words (Blue Wave) name the BBS's
// message areas: one unique tag per existing area, made from its names, so that a reply packet
// finds its areas again by them.
#pragma once

#include <string>
#include <string_view>

#include "common/bbs_setup.h"
#include "common/config_file.h"
#include "common/per_area.h"

namespace jolto {

inline constexpr size_t kMaxAreaTag = 20;

class AreaTags {
 public:
  // An area's tag is its short name in Config.Jol, else its name in Messages.Ra, upper-cased,
  // each run of characters other than letters, digits and '-' made one '_' (none at either
  // end), cut to 20. A tag that is empty, all digits, or an earlier area's is the area's number
  // instead, which no name gives: so every tag names one area.
  AreaTags(const ConfigRecord& config, const MessageAreas& areas);

  // Empty for an area that does not exist.
  const std::string& Tag(int area) const { return tags_[area]; }
  // The area a tag names, letter case aside; 0 for none.
  int AreaOf(std::string_view tag) const;

 private:
  PerArea<std::string> tags_;
};

}  // namespace jolto
