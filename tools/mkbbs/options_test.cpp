// The command line: what is accepted and what is refused before anything is written.
#include "tools/mkbbs/options.h"

#include <gtest/gtest.h>

namespace jolto::mkbbs {
namespace {

// Mixes the two-argument form, the = form and a directory between options, with --messages at its
// upper bound.
TEST(OptionsTest, AcceptsEveryOptionInEitherForm) {
  MkbbsOptions o;
  const Status parsed =
      ParseOptions({"--seed", "42", "bbs", "--messages=32767", "--force", "--remote"}, &o);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(o.dir, "bbs");
  EXPECT_EQ(o.messages, 32767u);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.remote);

  // Reusing o shows that ParseOptions restores the defaults: messages, force and remote were all
  // changed above.
  ASSERT_TRUE(ParseOptions({"bbs"}, &o).ok());
  EXPECT_EQ(o.messages, kDefaultMessages);
  EXPECT_FALSE(o.force);
  EXPECT_FALSE(o.remote);
  ASSERT_TRUE(ParseOptions({"bbs", "--messages", "0"}, &o).ok());
  EXPECT_EQ(o.messages, 0u);
}

TEST(OptionsTest, RefusesBadArguments) {
  // The rows break one rule or another: 32768 is one past kMaxMessages, and --force=yes gives a
  // value to a flag.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--force"},
      {"a", "b"},
      {"bbs", "--messages"},
      {"bbs", "--messages", "32768"},
      {"bbs", "--messages", "-1"},
      {"bbs", "--messages", "12x"},
      {"bbs", "--seed", ""},
      {"bbs", "--seed=abc"},
      {"bbs", "--force=yes"},
      {"bbs", "-v"},
  };
  for (const auto& args : cases) {
    MkbbsOptions o;
    const Status parsed = ParseOptions(args, &o);
    EXPECT_FALSE(parsed.ok()) << ::testing::PrintToString(args);
    // main passes this message on to the user, so an empty one would explain nothing.
    EXPECT_FALSE(parsed.message().empty());
  }
}

}  // namespace
}  // namespace jolto::mkbbs
