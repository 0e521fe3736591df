// What JOLTO_COM<n> says COMn is on this host: a device, the door's standard input and output,
// or an inherited descriptor, each with or without the telnet protocol.
#pragma once

#include <string>

#include "common/host/status.h"

namespace jolto {

struct LineSetting {
  enum class Kind { kDevice, kStdio, kDescriptor };
  Kind kind = Kind::kDevice;
  std::string path;  // kDevice
  int fd = -1;       // kDescriptor
  bool telnet = false;
};

// "JOLTO_COM<n>".
std::string LineVariable(int com_port);

// An empty value (the variable unset) makes COMn the serial port /dev/ttyS<n-1>. A malformed
// value is refused (13) with a reason fit for the sysop's notice.
Status ParseLineSetting(int com_port, const std::string& value, LineSetting* setting);

}  // namespace jolto
