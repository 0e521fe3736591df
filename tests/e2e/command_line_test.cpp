// Every installed program's --help, --version and wrong options, as a sysop types them: on a
// machine with no BBS set up, touching no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/program_main.h"
#include "common/testing/program.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"jolto",       "joltocfg",      "joltostat",   "jolto-mkbbs",
                                 "jolto-mkrep", "jolto-msglist", "jolto-watch", "dsz"};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(run_dir_); }

  // In an empty directory, without RA or a terminal.
  testing::ProgramOutcome Run(const std::string& program, const std::vector<std::string>& args) {
    return testing::RunProgram(std::string(JOLTO_BIN_DIR) + "/" + program, args,
                               {"PATH=/usr/bin:/bin"}, run_dir_, scratch_.File("out"),
                               scratch_.File("err"));
  }

  testing::TempDir scratch_;
  const std::string run_dir_ = scratch_.File("run");
};

TEST_F(CommandLineTest, EveryProgramHasHelpVersionAndSaysWhatIsWrong) {
  for (const std::string program : kPrograms) {
    SCOPED_TRACE(program);
    const testing::ProgramOutcome help = Run(program, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: " + program)) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const testing::ProgramOutcome version = Run(program, {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, program + " " + std::string(ProgramVersion()) + "\n");
    EXPECT_EQ(version.err, "");

    const testing::ProgramOutcome wrong = Run(program, {"--no-such-option"});
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_TRUE(wrong.err.starts_with(program + ": ")) << wrong.err;
    EXPECT_NE(wrong.err.find("Try '" + program + " --help'"), std::string::npos) << wrong.err;

    EXPECT_TRUE(fs::is_empty(run_dir_));
  }
}

TEST_F(CommandLineTest, TheDoorsUserNameIsNoOptionAndItsFatalErrorsNameIt) {
  // After L the words are a name: the door runs, and without RA ends at once.
  const testing::ProgramOutcome door = Run("jolto", {"L", "--help"});
  EXPECT_EQ(door.exit_code, 255);
  EXPECT_NE(door.out.find("Missing RA Environment path"), std::string::npos) << door.out;
  // The programs without a console of their own say their fatal errors on standard error.
  for (const std::string program : {"joltostat", "jolto-msglist"}) {
    const testing::ProgramOutcome fatal = Run(program, {program == "joltostat" ? "x" : "."});
    EXPECT_EQ(fatal.exit_code, 255) << program;
    EXPECT_TRUE(fatal.err.find(program + ": ") != std::string::npos) << fatal.err;
  }
}

}  // namespace
}  // namespace jolto
