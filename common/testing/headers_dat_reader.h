// A reader's view of HEADERS.DAT, written apart from the door's code: its sections in file
// order, each with its lines as keys and values in order, as a reader splits them (at the first
// ":" or "=", blanks around both trimmed).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jolto::testing {

struct HeadersSection {
  std::string name;  // between the brackets
  std::vector<std::pair<std::string, std::string>> lines;

  // The first value of the key, compared without regard to letter case.
  std::optional<std::string> Get(const std::string& key) const {
    for (const auto& [k, v] : lines) {
      if (Same(k, key)) return v;
    }
    return std::nullopt;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& line : lines) keys.push_back(line.first);
    return keys;
  }

  static bool Same(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }
};

inline std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// The door writes CR LF after every line, and an empty line after every section.
inline std::vector<HeadersSection> ReadHeadersDat(const std::string& text) {
  std::vector<HeadersSection> sections;
  size_t start = 0;
  bool blank_before = true;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a line break inside: " << line;
    if (line.empty()) {
      blank_before = true;
      continue;
    }
    if (line[0] == '[') {
      EXPECT_TRUE(blank_before) << "an empty line before section " << line;
      EXPECT_EQ(line.back(), ']') << line;
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else {
      const size_t sep = line.find_first_of(":=");
      EXPECT_NE(sep, std::string::npos) << line;
      if (sections.empty() || sep == std::string::npos) {
        ADD_FAILURE() << "a line outside any section: " << line;
        continue;
      }
      sections.back().lines.emplace_back(TrimBlanks(line.substr(0, sep)),
                                         TrimBlanks(line.substr(sep + 1)));
    }
    blank_before = false;
  }
  EXPECT_EQ(start, text.size()) << "HEADERS.DAT ends with CR LF";
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n\r\n")) << "the last section ends too";
  return sections;
}

}  // namespace jolto::testing
