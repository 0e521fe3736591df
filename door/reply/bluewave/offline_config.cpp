// Reading the offline configuration.
#include "door/reply/bluewave/offline_config.h"

#include <map>

#include "common/coding.h"
#include "common/text.h"

namespace jolto {
namespace {

// Turns an offline configuration, text or binary, into the list of area tags its caller wants, or
// nullopt when area changes are not asked for. For the text form, OlcAreaTags cuts the input into
// lines and feeds them in order to one OlcReader, which carries the current section from line to
// line; Tags is asked only after the last line, since a later line can still change the outcome.
// PdqAreaTags needs no such state: it tests a flag in a fixed header and walks the equal-sized
// records behind it.
constexpr size_t kMaxLine = 255;
constexpr std::string_view kGlobalSection = "GLOBAL MAIL HOST";
constexpr size_t kPdqHeaderSize = 678;
constexpr size_t kPdqFlags = 676;
constexpr size_t kPdqTagSize = 21;
constexpr uint16_t kPdqAreaChanges = 0x0004;

// An unknown word gives nullopt rather than false, so the caller can leave the earlier setting
// alone. Values must arrive in upper case.
std::optional<bool> Flag(const std::string& value) {
  if (value == "YES" || value == "ON" || value == "TRUE") return true;
  if (value == "NO" || value == "OFF" || value == "FALSE") return false;
  return std::nullopt;
}

class OlcReader {
 public:
  void Line(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line[0] == ';') return;
    if (line[0] == '[') {
      const size_t end = line.find(']');
      // A missing bracket takes the rest of the line as the name. For "[LOCAL]" end is 6, so five
      // characters from index 1 are kept.
      const std::string name = UpperCase(std::string(TrimBlanks(
          line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1))));
      global_ = name.starts_with(kGlobalSection);
      if (!global_ && !name.empty()) tags_.push_back(name);
      return;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string key = UpperCase(std::string(TrimBlanks(line.substr(0, eq))));
    const std::string value = UpperCase(std::string(TrimBlanks(line.substr(eq + 1))));
    if (global_ && key == "AREACHANGES") {
      if (const std::optional<bool> on = Flag(value)) area_changes_ = *on;
    } else if (!global_ && !tags_.empty() && key == "SCAN") {
      // Any other value stores false, so a later Scan in the section undoes an earlier PERSONLY.
      personal_only_[tags_.back()] = value == "PERSONLY";
    }
  }

  std::optional<std::vector<std::string>> Tags(bool personal_search) const {
    // Checked at the end because AreaChanges may be switched off after areas were named. An empty
    // list, by contrast, means changes are wanted but no area is named.
    if (!area_changes_) return std::nullopt;
    std::vector<std::string> tags;
    for (const std::string& tag : tags_) {
      const auto mode = personal_only_.find(tag);
      if (!personal_search || mode == personal_only_.end() || !mode->second) tags.push_back(tag);
    }
    return tags;
  }

 private:
  bool global_ = false;
  bool area_changes_ = false;
  std::vector<std::string> tags_;
  // By tag: the section's last Scan asks for the caller's own mail alone.
  std::map<std::string, bool> personal_only_;
};

}  // namespace

std::optional<std::vector<std::string>> OlcAreaTags(std::string_view text, bool personal_search) {
  OlcReader reader;
  size_t start = 0;
  // CR and LF each end a line, so CRLF yields an extra empty line, which Line ignores. The step
  // past the final end makes start exceed the size and stops the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end - start <= kMaxLine) reader.Line(text.substr(start, end - start));
    start = end + 1;
  }
  return reader.Tags(personal_search);
}

std::optional<std::vector<std::string>> PdqAreaTags(const std::vector<uint8_t>& bytes) {
  // The size test must come first, as the flags word occupies bytes 676 and 677, the last two of
  // the header.
  if (bytes.size() < kPdqHeaderSize || (GetU16(&bytes[kPdqFlags]) & kPdqAreaChanges) == 0) {
    return std::nullopt;
  }
  std::vector<std::string> tags;
  // Only whole records are read: with 725 bytes, tags are taken at 678 and 699, and the 5 bytes
  // from 720 are left.
  for (size_t at = kPdqHeaderSize; at + kPdqTagSize <= bytes.size(); at += kPdqTagSize) {
    std::string tag = GetCString(&bytes[at], kPdqTagSize);
    if (!tag.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace jolto
