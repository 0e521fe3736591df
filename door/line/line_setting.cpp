// The forms of JOLTO_COM<n>: "DEVICE", "stdio" or "fd:N", each optionally followed by ",telnet".
#include "door/line/line_setting.h"

#include <charconv>

namespace jolto {

// Turns the text of a COM port's variable into a LineSetting without touching the host; whether
// the device or descriptor exists is found out when the line is opened. The value is cut at its
// first comma and the suffix checked, then the rest is tried as stdio, as fd:, and last as a path.
std::string LineVariable(int com_port) {
  return "JOLTO_COM" + std::to_string(com_port);
}

Status ParseLineSetting(int com_port, const std::string& value, LineSetting* setting) {
  *setting = LineSetting();
  if (value.empty()) {
    setting->path = "/dev/ttyS" + std::to_string(com_port - 1);
    return Status::Ok();
  }
  std::string base = value;
  auto comma = value.find(',');
  if (comma != std::string::npos) {
    std::string suffix = value.substr(comma + 1);
    if (suffix != "telnet") {
      return Status(kDosInvalidData, "unknown suffix \"," + suffix + "\" in \"" + value + "\"");
    }
    setting->telnet = true;
    base = value.substr(0, comma);
  }
  if (base.empty()) {
    return Status(kDosInvalidData, "\"" + value + "\" names no line");
  }
  if (base == "stdio") {
    setting->kind = LineSetting::Kind::kStdio;
    return Status::Ok();
  }
  if (base.starts_with("fd:")) {
    const char* first = base.data() + 3;
    const char* last = base.data() + base.size();
    int fd = -1;
    auto [end, err] = std::from_chars(first, last, fd);
    // Parsing stops at the first character that is no digit, so end must reach last: "fd:3x"
    // yields 3 yet is refused. A number too large for int sets err.
    if (first == last || err != std::errc() || end != last || fd < 0) {
      return Status(kDosInvalidData, "\"" + base + "\" is not a descriptor number");
    }
    setting->kind = LineSetting::Kind::kDescriptor;
    setting->fd = fd;
    return Status::Ok();
  }
  // No check is made here, so "STDIO" in capitals counts as a device path.
  setting->path = base;
  return Status::Ok();
}

}  // namespace jolto
