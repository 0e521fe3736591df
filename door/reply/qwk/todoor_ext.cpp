// The area changes of an extended reader.
#include "door/reply/qwk/todoor_ext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/fatal_error.h"
#include "common/text.h"

namespace jolto {
namespace {

constexpr size_t kReadChunk = 4096;
// No line a reader writes comes near this; a longer one is no such line, and none of it counts.
constexpr size_t kMaxLine = 255;
constexpr size_t kMaxAreaDigits = 3;

bool IsControlChar(char c) {
  return static_cast<uint8_t>(c) < 0x20 && c != '\t';
}

// The area of a well-formed line, and whether it is added; nullopt for any other line.
struct AreaChange {
  int area = 0;
  bool add = false;
};

std::optional<AreaChange> ParseLine(const std::string& line) {
  if (std::any_of(line.begin(), line.end(), IsControlChar)) return std::nullopt;
  if (WordCount(line) != 3 || ExtractWord(line, 1) != "AREA") return std::nullopt;
  const std::string number = ExtractWord(line, 2);
  if (number.size() > kMaxAreaDigits ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int area = std::stoi(number);
  if (area < 1 || area > PerArea<bool>::kAreas) return std::nullopt;
  // The flags are case-sensitive: d or A mean nothing here.
  const std::string flags = ExtractWord(line, 3);
  const bool add = flags.find_first_of("apg") != std::string::npos;
  const bool drop = flags.find('D') != std::string::npos;
  if (add == drop) return std::nullopt;
  return AreaChange{area, add};
}

}  // namespace

void ProcessToDoorExt(Env& env, ControlMessages& control, const std::string& path) {
  control.ExtendedReader();
  std::unique_ptr<File> file;
  CheckIo(env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting Todoor.Ext");
  const auto apply = [&](const std::string& line) {
    std::optional<AreaChange> change = ParseLine(line);
    if (!change) return;
    if (change->add) {
      control.ReaderAdds(change->area);
    } else {
      control.ReaderDrops(change->area);
    }
  };
  std::array<char, kReadChunk> chunk;
  std::string line;
  bool overlong = false;
  for (;;) {
    size_t got = 0;
    CheckIo(file->Read(chunk.data(), chunk.size(), &got), "Error reading Todoor.Ext");
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\r' || c == '\n') {
        if (!overlong) apply(line);
        line.clear();
        overlong = false;
      } else if (line.size() < kMaxLine) {
        line.push_back(c);
      } else {
        overlong = true;
      }
    }
  }
  // The last line may lack its line end.
  if (!overlong) apply(line);
  IgnoreStatus(file->Close(), "the file was only read");
}

}  // namespace jolto
