// joltostat as a real process: the report on standard output, messages on standard error, and
// its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/util/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

void PutText(std::vector<uint8_t>* bytes, size_t offset, const std::string& text) {
  (*bytes)[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes->begin() + static_cast<long>(offset) + 1);
}

class JoltostatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.File("ra").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.File("msgbase").c_str(), 0755), 0);
    std::vector<uint8_t> config(3186, 0);
    PutText(&config, 995, dir_.File("msgbase"));  // MessageBaseDir
    WriteBytes(dir_.File("ra/Config.Ra"), config);
    std::vector<uint8_t> areas(3 * 128, 0);
    PutText(&areas, 2 * 128, "Sysop Corner");  // area 3
    WriteBytes(dir_.File("ra/Messages.Ra"), areas);
  }

  void WriteUsers() {
    std::vector<uint8_t> user(82, 0);
    PutText(&user, 0, "Ann Other");
    user[43] = 0x04;  // area 3
    WriteBytes(dir_.File("msgbase/Users.Jol"), user);
  }

  // Runs the program in the test's directory with only the given environment.
  Outcome Run(const std::vector<std::string>& environment) {
    std::string program = std::string(JOLTO_BIN_DIR) + "/joltostat";
    std::string out_path = dir_.File("stdout");
    std::string err_path = dir_.File("stderr");
    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::chdir(dir_.path().c_str()) != 0) {
        ::_exit(127);
      }
      std::vector<char*> argv = {program.data(), nullptr};
      std::vector<std::string> env_copy = environment;
      std::vector<char*> envp;
      for (auto& e : env_copy) envp.push_back(e.data());
      envp.push_back(nullptr);
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadText(out_path);
    o.err = ReadText(err_path);
    return o;
  }

  TempDir dir_;
};

TEST_F(JoltostatTest, ReportOnStandardOutput) {
  WriteUsers();
  Outcome o = Run({"RA=" + dir_.File("ra")});
  EXPECT_EQ(o.exit_code, 0);
  std::string line = "        3     Sysop Corner" + std::string(28, ' ') + "         1\n";
  EXPECT_EQ(o.out.substr(0, 3), "\n\n\n");
  ASSERT_GE(o.out.size(), line.size());
  EXPECT_EQ(o.out.substr(o.out.size() - line.size()), line);
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 9);
  EXPECT_EQ(o.err, "Please wait...while report is being processed\n\n");
}

TEST_F(JoltostatTest, FatalErrorsEndWith255OnStandardError) {
  Outcome no_ra = Run({});
  EXPECT_EQ(no_ra.exit_code, 255);
  EXPECT_NE(no_ra.err.find("Missing RA Environment path\n"), std::string::npos);
  EXPECT_EQ(no_ra.out, "");

  Outcome no_users = Run({"RA=" + dir_.File("ra")});
  EXPECT_EQ(no_users.exit_code, 255);
  EXPECT_NE(no_users.err.find("Unable to open Users.Jol\n"), std::string::npos);
  EXPECT_EQ(no_users.out, "");
}

}  // namespace
}  // namespace jolto
