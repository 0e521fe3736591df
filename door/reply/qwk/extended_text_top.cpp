// The top of an extended reader's reply text.
#include "door/reply/qwk/extended_text_top.h"

#include <string_view>
#include <utility>

#include "common/text.h"

namespace jolto {

uint8_t ExtendedTextTop::Char(uint8_t c) const {
  return top_ ? c : Converted(c);
}

void ExtendedTextTop::Line(const std::string& line) {
  if (!top_) {
    consumer_(line);
    return;
  }
  if (HoldFieldLine(line)) return;
  top_ = false;
  if (line.empty() && !held_lines_.empty()) {
    // The empty line closes the block; neither it nor the field lines are text.
    held_lines_.clear();
    if (fields_) fields_({to_.value_or(""), from_.value_or(""), subject_.value_or("")});
    return;
  }
  ReleaseHeldLines();
  std::string converted = line;
  for (char& c : converted) c = static_cast<char>(Converted(static_cast<uint8_t>(c)));
  consumer_(converted);
}

void ExtendedTextTop::End() {
  if (top_) ReleaseHeldLines();
}

bool ExtendedTextTop::HoldFieldLine(const std::string& line) {
  static constexpr std::string_view kTo = "To:", kFrom = "From:", kSubject = "Subject:";
  std::optional<std::string>* field = nullptr;
  std::string_view label;
  for (auto [l, f] :
       {std::pair{kTo, &to_}, std::pair{kFrom, &from_}, std::pair{kSubject, &subject_}}) {
    if (line.starts_with(l)) {
      label = l;
      field = f;
    }
  }
  // Each field comes once; a second one is no block the reader wrote.
  if (field == nullptr || field->has_value()) return false;
  *field = Trim(line.substr(label.size()), ' ');
  held_lines_.push_back(line);
  return true;
}

void ExtendedTextTop::ReleaseHeldLines() {
  top_ = false;
  std::vector<std::string> held = std::move(held_lines_);
  held_lines_.clear();
  for (std::string& line : held) {
    for (char& c : line) c = static_cast<char>(Converted(static_cast<uint8_t>(c)));
    consumer_(line);
  }
}

}  // namespace jolto
