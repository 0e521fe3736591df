// joltostat as a real process: the report on standard output, messages on standard error, and
// its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;

using Outcome = testing::ProgramOutcome;

// Stores text as one length byte followed by its characters. Bytes past the text keep their value,
// zero in the fresh buffers used here. The caller keeps the text within 255 characters and within
// the buffer.
void PutText(std::vector<uint8_t>* bytes, size_t offset, const std::string& text) {
  (*bytes)[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes->begin() + static_cast<long>(offset) + 1);
}

// One report line: the number ends in column 9, the name fills columns 15 to 54, the count
// ends in column 64.
std::string Row(const std::string& number, const std::string& name, const std::string& count) {
  // Row("12", "Fidonet Netmail", "1") gives 7 spaces, the number, 5 spaces, the 15 characters of
  // the name, 40 - 15 + 10 - 1 = 34 spaces and the count: 64 columns. The sizes are unsigned, so
  // the number may have at most 9 characters, and name and count together at most 50.
  return std::string(9 - number.size(), ' ') + number + std::string(5, ' ') + name +
         std::string(40 - name.size() + 10 - count.size(), ' ') + count + "\n";
}

class JoltostatTest : public ::testing::Test {
 protected:
  // Users.Jol is left out on purpose: a test that needs it calls WriteUsers(), and the test of
  // fatal errors depends on its absence.
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.File("ra").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.File("msgbase").c_str(), 0755), 0);
    std::vector<uint8_t> config(3186, 0);
    PutText(&config, 995, dir_.File("msgbase"));  // MessageBaseDir
    WriteBytes(dir_.File("ra/Config.Ra"), config);
    // Area n is record n - 1, so 11 * 128 is area 12. Unwritten records keep an empty name, which
    // is why area 150 is reported without one.
    std::vector<uint8_t> areas(200 * 128, 0);
    PutText(&areas, 0 * 128, "General");
    PutText(&areas, 2 * 128, "Sysop Corner");
    PutText(&areas, 11 * 128, "Fidonet Netmail");
    PutText(&areas, 199 * 128, "The Last Area");
    WriteBytes(dir_.File("ra/Messages.Ra"), areas);
  }

  // Users.Jol records: a name, LastUsed and the chosen areas (bit (n-1) mod 8 of byte 43 +
  // (n-1) div 8).
  void WriteUsers() {
    struct User {
      const char* name;
      uint32_t last_used;
      std::vector<int> areas;
    };
    // Area 3 is chosen by three users, and areas 1, 12, 150 and 200 by one each. The LastUsed
    // values 0 and 1 must not keep a user out of the count.
    const User users[] = {
        {"Ann Other", 0x184E6DAF, {1, 3}},
        {"Bob Smith", 0, {3, 200}},
        {"Cy Young", 0x184E6DAF, {3}},
        {"Dee Leted", 1, {12, 150}},  // marked deleted: counted all the same
    };
    std::vector<uint8_t> bytes;
    for (const User& u : users) {
      std::vector<uint8_t> record(82, 0);
      PutText(&record, 0, u.name);
      // Lowest byte first: 0x184E6DAF becomes AF 6D 4E 18 in bytes 36 to 39.
      for (size_t i = 0; i < 4; ++i) record[36 + i] = static_cast<uint8_t>(u.last_used >> (8 * i));
      for (int n : u.areas) {
        // Area 200 gives 199 / 8 = 24 and 199 % 8 = 7, so bit 7 of byte 67. The OR keeps areas
        // already set in the same byte.
        record[43 + static_cast<size_t>(n - 1) / 8] |= static_cast<uint8_t>(1 << ((n - 1) % 8));
      }
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    WriteBytes(dir_.File("msgbase/Users.Jol"), bytes);
  }

  // Runs the program in the test's directory with only the given environment.
  Outcome Run(const std::vector<std::string>& environment) {
    return testing::RunProgram(std::string(JOLTO_BIN_DIR) + "/joltostat", {}, environment,
                               dir_.path(), dir_.File("stdout"), dir_.File("stderr"));
  }

  TempDir dir_;
};

const char kPleaseWait[] = "Please wait...while report is being processed\n\n";

TEST_F(JoltostatTest, ReportOnStandardOutput) {
  WriteUsers();
  Outcome o = Run({"RA=" + dir_.File("ra")});
  EXPECT_EQ(o.exit_code, 0);
  // Only areas with at least one user get a line, in order of area number.
  EXPECT_EQ(o.out,
            "\n\n\n"
            "                  Jolto Message Area Activity Statistics\n"
            "\n"
            "                                                         Number\n"
            "     Area                  Area name                    of Users\n"
            "     ----     -----------------------------------      ---------\n" +
                Row("1", "General", "1") + Row("3", "Sysop Corner", "3") +
                Row("12", "Fidonet Netmail", "1") + Row("150", "", "1") +
                Row("200", "The Last Area", "1"));
  EXPECT_EQ(o.err, kPleaseWait);
}

TEST_F(JoltostatTest, FatalErrorsEndWith255OnStandardError) {
  Outcome no_ra = Run({});
  EXPECT_EQ(no_ra.exit_code, 255);
  EXPECT_EQ(no_ra.err, std::string(kPleaseWait) + "joltostat: Missing RA Environment path\n");
  EXPECT_EQ(no_ra.out, "");

  // With RA set the program gets past the first error and stops at the users file instead.
  Outcome no_users = Run({"RA=" + dir_.File("ra")});
  EXPECT_EQ(no_users.exit_code, 255);
  EXPECT_EQ(no_users.err, std::string(kPleaseWait) + "joltostat: Unable to open Users.Jol\n");
  EXPECT_EQ(no_users.out, "");
}

}  // namespace
}  // namespace jolto
