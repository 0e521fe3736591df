// The options every program shares: which words are taken as them, what is printed where, and
// the exit codes.
#include "common/program_main.h"

#include <gtest/gtest.h>

#include <sstream>

namespace jolto {
namespace {

constexpr ProgramInfo kPlain{.name = "prog", .help = "Usage: prog [DIR]\n"};
constexpr ProgramInfo kFirstWord{
    .name = "prog", .help = "Usage: prog L NAME...\n", .first_word_only = true};
constexpr ProgramInfo kLongOnly{.name = "prog",
                                .help = "Usage: prog L NAME...\n",
                                .first_word_only = true,
                                .long_options_only = true};
constexpr ProgramInfo kOwnOptions{
    .name = "prog", .help = "Usage: prog [--messages N] DIR\n", .own_options = true};

TEST(SharedOptionsTest, TakesHelpVersionAndWrongOptionsWhereTheProgramSays) {
  const std::string help =
      "Usage: prog [DIR]\n\n  --help     print this help and exit\n"
      "  --version  print the version and exit\n";
  const std::string version = "prog " + std::string(ProgramVersion()) + "\n";
  const std::string wrong = "prog: unknown option -x\nTry 'prog --help' for more information.\n";
  struct Case {
    const ProgramInfo* program;
    std::vector<std::string> args;
    std::optional<int> exit;
    std::string out, err;
  } cases[] = {
      {&kPlain, {}, std::nullopt, "", ""},
      {&kPlain, {"dir", "5"}, std::nullopt, "", ""},
      {&kPlain, {"-"}, std::nullopt, "", ""},
      {&kPlain, {"--help"}, 0, help, ""},
      {&kPlain, {"dir", "--version"}, 0, version, ""},
      {&kPlain, {"dir", "-x", "--help"}, 2, "", wrong},
      {&kPlain, {"--version", "-x"}, 0, version, ""},
      // The words after the first are the program's, whatever they look like.
      {&kFirstWord, {"L", "--help", "-x"}, std::nullopt, "", ""},
      {&kFirstWord, {"--version", "John"}, 0, version, ""},
      {&kFirstWord, {"-x", "John"}, 2, "", wrong},
      // A first word of one dash is the program's own word; only "--" can be wrong.
      {&kLongOnly, {"-N1"}, std::nullopt, "", ""},
      {&kLongOnly,
       {"--x"},
       2,
       "",
       "prog: unknown option --x\nTry 'prog --help' for more information.\n"},
      // A program with options of its own judges them itself.
      {&kOwnOptions, {"--messages", "3", "-x"}, std::nullopt, "", ""},
      {&kOwnOptions, {"dir", "--version"}, 0, version, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::ostringstream out, err;
    EXPECT_EQ(TakeSharedOptions(*c.program, c.args, out, err), c.exit);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace jolto
