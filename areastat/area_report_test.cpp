// The area activity report over byte-built Config.Ra, Messages.Ra and Users.Jol.
#include "areastat/area_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::FatalText;
using testing::TempDir;
using testing::TestHost;
using testing::WriteBytes;

// The tests lay the files out from these sizes and offsets, not through UserRecord, so a wrong
// offset in the decoder shows up as a wrong report. kMessageBaseDirOffset points at the length
// byte of the directory; its characters start at 996.
constexpr size_t kConfigRaSize = 3186;
constexpr size_t kMessageBaseDirOffset = 995;
constexpr size_t kAreaRecordSize = 128;
constexpr size_t kUserSize = 82;
constexpr size_t kActiveAreasOffset = 43;

// Writes a length byte and then the characters, leaving the bytes after them as they were. The
// text must be at most 255 characters long and end inside the vector, for neither is checked here.
void PutText(std::vector<uint8_t>* bytes, size_t offset, const std::string& text) {
  (*bytes)[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes->begin() + static_cast<long>(offset) + 1);
}

// One Users.Jol record: the name, a LastUsed, and the chosen areas.
std::vector<uint8_t> UserBytes(const std::string& name, uint8_t last_used,
                               const std::vector<int>& areas) {
  std::vector<uint8_t> bytes(kUserSize, 0);
  PutText(&bytes, 0, name);
  bytes[36] = last_used;
  // Area n is bit (n-1) % 8 of byte (n-1) / 8, lowest bit first. Area 5 sets 0x10 in byte 43; area
  // 200 sets 0x80 in byte 43 + 24 = 67.
  for (int n : areas) {
    bytes[kActiveAreasOffset + static_cast<size_t>(n - 1) / 8] |=
        static_cast<uint8_t>(1 << ((n - 1) % 8));
  }
  bytes[72] = 50;
  bytes[81] = 1;
  return bytes;
}

// The table's header lines, as the sysop's printer gets them.
const std::string kHeader = "\n\n\n" + std::string(18, ' ') +
                            "Jolto Message Area Activity Statistics\n\n" + std::string(57, ' ') +
                            "Number\n" +
                            "     Area                  Area name                    of Users\n"
                            "     ----     -----------------------------------      ---------\n";

// Pads the number to 4 columns, the name to 40 and the count to 5. The widths are unsigned
// subtractions, so longer arguments are not allowed; a six-digit count has to be spelled out by
// its test.
std::string AreaLine(const std::string& number, const std::string& name, const std::string& count) {
  return std::string(5, ' ') + std::string(4 - number.size(), ' ') + number + std::string(5, ' ') +
         name + std::string(40 - name.size(), ' ') + std::string(5, ' ') +
         std::string(5 - count.size(), ' ') + count + "\n";
}

class AreaReportTest : public ::testing::Test {
 protected:
  // Leaves a board with a message base directory but no Users.Jol: a test that wants users calls
  // SetUsers first. The directories must exist before the files are written into them.
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.File("ra").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.File("msgbase").c_str(), 0755), 0);
    std::vector<uint8_t> config(kConfigRaSize, 0);
    PutText(&config, kMessageBaseDirOffset, dir_.File("msgbase"));
    WriteBytes(dir_.File("ra/CONFIG.RA"), config);
    test_.env.vars["RA"] = dir_.File("ra");
    test_.env.current_dir = dir_.path();
    SetAreaNames({});
  }

  // Messages.Ra with one record per name, area 1 first.
  void SetAreaNames(const std::vector<std::string>& names) {
    // Record i belongs to area i + 1, and only its name is filled in. An empty list gives an empty
    // file.
    std::vector<uint8_t> bytes(names.size() * kAreaRecordSize, 0);
    for (size_t i = 0; i < names.size(); ++i) PutText(&bytes, i * kAreaRecordSize, names[i]);
    WriteBytes(dir_.File("ra/MESSAGES.RA"), bytes);
  }

  // Joins the records and drops the last cut bytes, which must not exceed the joined size.
  void SetUsers(const std::vector<std::vector<uint8_t>>& records, size_t cut = 0) {
    std::vector<uint8_t> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    bytes.resize(bytes.size() - cut);
    WriteBytes(dir_.File("msgbase/Users.Jol"), bytes);
  }

  // Runs the whole program into a fresh report stream, while console_ gathers the progress text of
  // every call in the test.
  std::string Report() {
    std::ostringstream report;
    RunAreaReport(test_.host, console_, report);
    return report.str();
  }

  TempDir dir_;
  TestHost test_;
  std::ostringstream console_;
};

TEST_F(AreaReportTest, EmptyUserFileGivesTheHeaderOnly) {
  SetUsers({});
  EXPECT_EQ(Report(), kHeader);
  EXPECT_EQ(console_.str(), "Please wait...while report is being processed\n\n");
}

TEST_F(AreaReportTest, EveryRecordCountsInAreaOrder) {
  // Indexes are one below the area numbers: names[4] is area 5 and names[199] area 200. Area 7 has
  // a name but no users, so it must not get a line.
  std::vector<std::string> names(200);
  names[4] = "General Chat";
  names[199] = "Last Area";
  names[6] = "Nobody Here";
  SetAreaNames(names);
  // Deleted and never-used records count as well.
  SetUsers({UserBytes("Ann", 1, {5}), UserBytes("Bob", 0, {200, 5}), UserBytes("Cy", 9, {5})});
  EXPECT_EQ(Report(),
            kHeader + AreaLine("5", "General Chat", "3") + AreaLine("200", "Last Area", "1"));
}

TEST_F(AreaReportTest, NamesBlankAndFullWidth) {
  std::string forty(40, 'N');
  SetAreaNames({forty});  // area 2 and after lie beyond the file: no name
  SetUsers({UserBytes("Ann", 0, {1, 2})});
  std::string report = Report();
  EXPECT_EQ(report, kHeader + AreaLine("1", forty, "1") + AreaLine("2", "", "1"));
  // Searching from size - 2 skips the final newline and finds the one before the last line. What
  // lies between is 5 + 4 + 5 + 40 + 5 + 5 = 64 characters.
  size_t last = report.rfind('\n', report.size() - 2);
  EXPECT_EQ(report.size() - last - 2, 64u);
}

TEST_F(AreaReportTest, ShortLastRecordIsNotCounted) {
  SetAreaNames({"One", "Two", "Three", "Four", "Five", "Six", "Seven"});
  // The cut record keeps its area bytes but not its tail.
  SetUsers({UserBytes("Ann", 0, {7}), UserBytes("Bob", 0, {7})}, 10);
  // Of the 164 bytes 154 remain, so Bob's record has 72 of its 82 bytes, including area bytes 43
  // to 67.
  EXPECT_EQ(Report(), kHeader + AreaLine("7", "Seven", "1"));
}

TEST_F(AreaReportTest, CountsBeyondSixteenBitsAndFiveDigits) {
  SetAreaNames({"One", "Two", "Three"});
  // A 16-bit counter would end at 100000 - 65536 = 34464.
  std::vector<uint8_t> user = UserBytes("Ann", 0, {3});
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100000; ++i) bytes.insert(bytes.end(), user.begin(), user.end());
  WriteBytes(dir_.File("msgbase/Users.Jol"), bytes);
  // Neither wrapped at 65536 nor cut to its first five digits.
  EXPECT_EQ(Report(), kHeader + "        3     Three" + std::string(35, ' ') + "     100000\n");
}

TEST_F(AreaReportTest, FatalErrors) {
  // SetUp wrote no Users.Jol, so the open itself fails.
  EXPECT_EQ(FatalText([&] { Report(); }), "Unable to open Users.Jol");

  SetUsers({UserBytes("Ann", 0, {1})});
  test_.env.Fail(FileOp::kRead, "Users.Jol", kDosAccessDenied);
  EXPECT_EQ(FatalText([&] { Report(); }), "5: Error reading Users.Jol");
  // This expects the close error, so the read failure set above must be used up by its one report.
  test_.env.Fail(FileOp::kClose, "Users.Jol", kDosInvalidHandle);
  EXPECT_EQ(FatalText([&] { Report(); }), "6: Error closing Users.Jol");

  // A stream without a buffer is bad from the start. The run still goes through all its reading
  // and fails only at the check after the flush.
  std::ostream broken(nullptr);
  EXPECT_EQ(FatalText([&] { RunAreaReport(test_.host, console_, broken); }),
            "101: Error closing output file");
}

}  // namespace
}  // namespace jolto
