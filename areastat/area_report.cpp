// The area activity report: counting the door users of each area and printing the table.
#include "areastat/area_report.h"

#include <memory>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"
#include "common/user_file.h"

namespace jolto {
namespace {

// Fills the record from the current position: false at the end of the file, before a whole
// record arrived.
bool ReadRecord(File& file, uint8_t* record) {
  size_t have = 0;
  while (have < UserRecord::kSize) {
    size_t got = 0;
    CheckIo(file.Read(record + have, UserRecord::kSize - have, &got), "Error reading Users.Jol");
    if (got == 0) return false;
    have += got;
  }
  return true;
}

const char* const kHeader[] = {
    "",
    "",
    "",
    "                  Jolto Message Area Activity Statistics",
    "",
    "                                                         Number",
    "     Area                  Area name                    of Users",
    "     ----     -----------------------------------      ---------",
};

}  // namespace

AreaUserCounts CountAreaUsers(Host& host, const std::string& users_path) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, users_path, OpenMode::kRead, ShareMode::kDenyNone, host.retry,
                     &file)) {
    FatalError("Unable to open Users.Jol");
  }
  AreaUserCounts counts{};
  uint8_t record[UserRecord::kSize];
  while (ReadRecord(*file, record)) {
    UserRecord user;
    user.Decode(record);
    for (int n = 1; n <= kMessageAreaCount; ++n) {
      if (user.ActiveAreas.Contains(n)) ++counts[static_cast<size_t>(n - 1)];
    }
  }
  CheckIo(file->Close(), "Error closing Users.Jol");
  return counts;
}

void WriteAreaReport(std::ostream& report, const MessageAreas& areas,
                     const AreaUserCounts& counts) {
  for (const char* line : kHeader) report << line << '\n';
  for (int n = 1; n <= kMessageAreaCount; ++n) {
    uint32_t count = counts[static_cast<size_t>(n - 1)];
    if (count == 0) continue;
    // A count too wide for its column is printed whole rather than cut to its first digits.
    std::string number = std::to_string(count);
    report << "     " << PadLeft(NumberText(n), ' ', 4) << "     "
           << PadRight(areas.Area(n).AreaName, ' ', 40) << "     "
           << (number.size() < 5 ? PadLeft(number, ' ', 5) : number) << '\n';
  }
}

void RunAreaReport(Host& host, std::ostream& console, std::ostream& report) {
  console << "Please wait...while report is being processed\n\n" << std::flush;
  BbsSetup setup = LoadBbsSetup(host);
  MessageAreas areas = LoadMessageAreas(host, setup);
  AreaUserCounts counts = CountAreaUsers(host, UserFilePath(setup.MessageBaseDir));
  WriteAreaReport(report, areas, counts);
  report.flush();
  if (!report) CheckIo(Status(kDosWriteFailure), "Error closing output file");
}

}  // namespace jolto
