// The protocol front end's words: every default slot's command lines as the door expands them,
// the words it refuses, and where it finds lrzsz.
#include "common/protocol_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/config_file.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"
#include "common/text.h"

namespace jolto {
namespace {

// Checks the parser against tables of whole command lines, and the program lookup against a PATH
// of the test's own. Words splits a line into the vector ParseTransferCommand takes; one test
// compares the name, arguments and direction that come out, the next the exact text of each
// refusal. The last test lays PathOnlyEnv over the real environment, so that it alone decides what
// PATH says.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  // Words are numbered from 1, so the count itself is the last valid number.
  for (size_t n = 1; n <= WordCount(line); ++n) words.push_back(ExtractWord(line, n));
  return words;
}

TEST(ParseTransferCommandTest, EveryDefaultSlotRunsItsLrzszProgram) {
  struct Case {
    std::string line;  // as ExpandTemplate gives it for COM2
    std::string program;
    std::vector<std::string> args;
    bool receives;
  } cases[] = {
      {"port 2 ha on sz BBSID.QWK", "sz", {"BBSID.QWK"}, false},
      {"port 2 ha on restrict rz BBSID.REP", "rz", {"-R"}, true},
      {"port 2 ha on sb -k BBSID.QWK", "sb", {"-k", "BBSID.QWK"}, false},
      {"port 2 ha on restrict rb BBSID.REP", "rb", {"-R"}, true},
      {"port 2 ha on sx -k BBSID.QWK", "sx", {"-k", "BBSID.QWK"}, false},
      {"port 2 ha on sx BBSID.QWK", "sx", {"BBSID.QWK"}, false},
      {"port 2 ha on restrict rx BBSID.REP", "rx", {"-R", "BBSID.REP"}, true},
      // What a sysop may write by hand: other cases, no port, the file names of a batch.
      {"PORT 1 HA OFF RZ", "rz", {}, true},
      {"restrict sz A.QWK B.QWK", "sz", {"-R", "A.QWK", "B.QWK"}, false},
  };
  // The table is written by hand; the default slots are expanded here only to prove that it misses
  // none of them. A changed default command therefore fails the test until its line is added
  // above.
  std::vector<std::string> defaults;
  for (const ProtocolEntry& slot : ConfigRecord::DefaultProtocols()) {
    // A search from the end that may start no later than position 0 can match only there, so this
    // tests for a prefix. The slots skipped here need no row in the table.
    if (slot.Name.rfind("PCZ", 0) == 0 || slot.Name == "MPt") continue;
    // Lines are compared whole, so the file names and the port must be the ones the table spells
    // out: 2 here is the "port 2" there.
    defaults.push_back(ExpandTemplate(slot.SendCommand, "BBSID.QWK", 2, 2400, 0));
    defaults.push_back(ExpandTemplate(slot.RecvCommand, "BBSID.REP", 2, 2400, 0));
  }
  for (const std::string& line : defaults) {
    bool listed = false;
    for (const Case& c : cases) listed = listed || c.line == line;
    // Does not stop the test, so one run names each missing line.
    EXPECT_TRUE(listed) << "a default command line the table misses: " << line;
  }
  for (const Case& c : cases) {
    TransferCommand command;
    const Status parsed = ParseTransferCommand(Words(c.line), &command);
    // Stops at a refusal, since command is then still empty and the comparisons below would say
    // nothing new.
    ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.message();
    EXPECT_EQ(command.program, c.program) << c.line;
    EXPECT_EQ(command.args, c.args) << c.line;
    EXPECT_EQ(command.receives, c.receives) << c.line;
  }
}

// Some lines fail on the word after the gap: in "port 1 ha sz X" the parser takes sz as the mode
// of "ha". The -k line shows that an option known to sb and sx is still refused for sz.
TEST(ParseTransferCommandTest, AnythingElseIsRefusedWithAReason) {
  struct Case {
    std::string line;
    std::string why;
  } cases[] = {
      {"", "no transfer command (sz, sb, sx, rz, rb or rx)"},
      {"port 1 ha on", "no transfer command (sz, sb, sx, rz, rb or rx)"},
      {"port ha on sz X", "\"port\" needs a port number"},
      {"port 1 ha sz X", "\"ha\" needs on, off or slow"},
      {"1 19200 f d sz X", "unknown word \"1\""},
      {"port 1 sz -U X", "\"-U\" is no option of sz"},
      {"port 1 sz -k X", "\"-k\" is no option of sz"},
      {"port 1 rz -C", "\"-C\" is no option of rz"},
      {"port 1 sz", "sz needs a file name"},
      {"port 1 rx", "rx needs a file name"},
      {"port 1 sx A B", "sx takes one file name"},
  };
  for (const Case& c : cases) {
    TransferCommand command;
    const Status parsed = ParseTransferCommand(Words(c.line), &command);
    EXPECT_FALSE(parsed.ok()) << c.line;
    EXPECT_EQ(parsed.message(), c.why) << c.line;
  }
}

class PathOnlyEnv : public FaultEnv {
 public:
  PathOnlyEnv(Env& base, std::string path) : FaultEnv(base), path_(std::move(path)) {}
  std::string GetEnv(const std::string& name) override {
    // Other variables go on to FaultEnv; only PATH is hidden, so the first lookup does not depend
    // on the shell that started the test.
    return name == "PATH" ? path_ : FaultEnv::GetEnv(name);
  }

 private:
  std::string path_;
};

TEST(FindTransferProgramTest, AlongPathElseWhereDebianPutsIt) {
  std::unique_ptr<Env> real = NewPosixEnv();
  testing::TempDir dir;
  testing::WriteText(dir.File("sz"), "#!/bin/sh\n");
  ASSERT_EQ(::chmod(dir.File("sz").c_str(), 0755), 0);
  PathOnlyEnv env(*real, dir.path());
  EXPECT_EQ(FindTransferProgram(env, "sz"), dir.File("sz"));
  // The directory on PATH holds only sz, so rz falls through to the fixed directory. This holds
  // only on a machine that has lrzsz installed there.
  EXPECT_EQ(FindTransferProgram(env, "rz"), "/usr/bin/rz");
  // Found in neither place, so the answer is empty and not the fallback path.
  EXPECT_EQ(FindTransferProgram(env, "lrzsz-has-no-such-program"), "");
}

}  // namespace
}  // namespace jolto
