// For tests and benchmarks of many callers at once: callers added to a sample BBS's user file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/temp_dir.h"

namespace jolto::testing {

// Each name a caller in msgbase's Users.Bbs, a copy of its first user under that name, with a
// last-read record of his own in LastRead.Bbs (made as long as the user file first).
inline void AddCallers(const std::string& msgbase, const std::vector<std::string>& names) {
  constexpr size_t kBbsUserSize = 158;
  constexpr size_t kLastReadSize = 400;
  constexpr size_t kNameField = 36;
  std::vector<uint8_t> users = ReadBytes(msgbase + "Users.Bbs");
  std::vector<uint8_t> last_read = ReadBytes(msgbase + "LastRead.Bbs");
  last_read.resize(users.size() / kBbsUserSize * kLastReadSize, 0);
  for (const std::string& name : names) {
    std::vector<uint8_t> record(users.begin(), users.begin() + kBbsUserSize);
    record[0] = static_cast<uint8_t>(name.size());
    std::fill(record.begin() + 1, record.begin() + kNameField, 0);
    std::copy(name.begin(), name.end(), record.begin() + 1);
    users.insert(users.end(), record.begin(), record.end());
    last_read.resize(last_read.size() + kLastReadSize, 0);
  }
  WriteBytes(msgbase + "Users.Bbs", users);
  WriteBytes(msgbase + "LastRead.Bbs", last_read);
}

}  // namespace jolto::testing
