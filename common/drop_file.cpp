// Reading DorInfo1.Def: port from line 4, speed from line 5, minutes left from line 12.
#include "common/drop_file.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/line_reader.h"

namespace jolto {

namespace {

// Line 3 (the sysop's last name) is not used, but a drop file that lacks it is broken.
constexpr int kFirstCheckedLine = 3;
constexpr int kPortLine = 4;
constexpr int kSpeedLine = 5;
constexpr int kTimeLine = 12;

// The BBS's number conversion: text that is not wholly a decimal number, or one out of range,
// gives 0.
template <typename T>
T DecimalOrZero(const std::string& text) {
  T value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [stop, err] = std::from_chars(begin, end, value);
  return err == std::errc() && stop == end ? value : T{0};
}

}  // namespace

DropFileInfo ReadDropFile(Host& host, const std::string& exit_info_dir,
                          const std::function<int32_t()>& seconds_now) {
  const std::string path = exit_info_dir + "DorInfo1.Def";
  if (!FileExists(host.env, path)) FatalError("Unable to find " + path);
  LineReader reader(host);
  if (!reader.Open(path)) FatalError("Unable to Open " + path);

  DropFileInfo info;
  std::string line;
  for (int n = 1; n <= kTimeLine; ++n) {
    line = reader.ReadLine();
    if (n == kFirstCheckedLine || n == kPortLine || n == kSpeedLine || n == kTimeLine) {
      if (!reader.LineRead()) FatalError("Error reading DorInfo1.Def");
    }
    if (n == kPortLine) {
      // "COMn": the digit's distance from "0"; a line too short to hold it is a local caller.
      info.RemotePort = line.size() >= 4 ? static_cast<uint8_t>(line[3] - '0') : uint8_t{0};
    } else if (n == kSpeedLine) {
      size_t blank = line.find(' ');
      info.CallerBaud =
          blank == std::string::npos ? uint32_t{0} : DecimalOrZero<uint32_t>(line.substr(0, blank));
    }
  }
  // A limit too large for the seconds counter is held at its largest value, not wrapped round.
  int64_t seconds = int64_t{DecimalOrZero<int32_t>(line)} * 60;
  info.TimeLimitSecs = static_cast<int32_t>(std::clamp<int64_t>(
      seconds, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  info.LimitStartSecs = seconds_now();
  reader.Close();
  return info;
}

}  // namespace jolto
