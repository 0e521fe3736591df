// Screen files reach the caller byte for byte.
#include "door/io/text_display.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"
#include "common/text.h"
#include "door/console/screen_console.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;

// Members are built in the order declared, each from those above it. host_ and io_ share console_,
// so out_ collects both the bytes shown and the local notices.
class TextDisplayTest : public ::testing::Test {
 protected:
  TextDisplayTest()
      : env_(*real_), console_(out_), host_{env_, console_, {3, 1}}, io_(env_, state_, console_) {
    state_.TimeLimitSecs = 3600;
    // Set in the body because the start time is read from io_, which must exist first.
    state_.LimitStartSecs = io_.SecondsNow();
  }

  std::unique_ptr<Env> real_ = NewPosixEnv();
  FaultEnv env_;
  std::ostringstream out_;
  StreamConsole console_;
  Host host_;
  DoorIoState state_;
  CallerIo io_;
  TempDir dir_;
};

TEST_F(TextDisplayTest, SendsEveryByteUnchanged) {
  std::vector<uint8_t> bytes;
  // 7 is odd, so i * 7 runs through all 256 byte values in the first 256 steps. With the three
  // bytes below the file has 703, sent as blocks of 256, 256 and 191.
  for (int i = 0; i < 700; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  bytes.push_back(0x1B);
  bytes.push_back('[');
  bytes.push_back('m');
  WriteBytes(dir_.File("JOL-OPEN.ANS"), bytes);
  EXPECT_EQ(DisplayTextFile(host_, io_, dir_.File("JOL-OPEN.ANS"), "Q"), 0);
  std::string shown = out_.str();
  EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.end()), bytes);
  EXPECT_EQ(io_.LineCount(), 0);  // no line counting in a display
}

TEST_F(TextDisplayTest, AFileThatCannotBeOpenedOrReadIsOnlyNoted) {
  EXPECT_EQ(DisplayTextFile(host_, io_, dir_.File("MISSING.ASC"), ""), 0);
  EXPECT_EQ(out_.str(), "Cannot Open TxtFile " + dir_.File("MISSING.ASC") + "\n");

  // Drops the first notice, so that the next comparison sees the second display alone.
  out_.str("");
  WriteBytes(dir_.File("MENU.ASC"), {'a', 'b'});
  // The open still succeeds; the failing read ends the loop before a block is sent, and the close
  // adds no notice.
  env_.Fail(FileOp::kRead, "MENU.ASC", kDosReadPastEnd);
  DisplayTextFile(host_, io_, dir_.File("MENU.ASC"), "");
  EXPECT_EQ(out_.str(), "Error reading TxtFile\n");
}

TEST_F(TextDisplayTest, NothingIsSentOffLine) {
  WriteBytes(dir_.File("MENU.ASC"), {'a', 'b'});
  // The flag is tested before the first read, so the file is opened and closed with nothing sent.
  state_.OnlineFlag = false;
  DisplayTextFile(host_, io_, dir_.File("MENU.ASC"), "");
  EXPECT_EQ(out_.str(), "");
}

// The sysop types while the first block is on the screen.
class KeyAfterFirstBlock : public ScreenConsole {
 public:
  KeyAfterFirstBlock(Env& env, char key) : ScreenConsole(env, {}), key_(key) {}
  void Show(std::string_view bytes) override {
    ScreenConsole::Show(bytes);
    shown += bytes.size();
    // The key is pushed once, after the block has been counted, so DisplayTextFile finds it at its
    // next look, before block two.
    if (!pushed_) PushKey({static_cast<uint8_t>(key_), 0});
    pushed_ = true;
  }
  size_t shown = 0;

 private:
  char key_;
  bool pushed_ = false;
};

class CountingSysop : public SysopSide {
 public:
  void SysopKey(uint8_t) override {}
  void DrawStatusLine() override { ++drawn; }
  int drawn = 0;
};

TEST_F(TextDisplayTest, AHotKeyAsTypedEndsTheDisplayBeforeTheNextBlock) {
  // 700 bytes make blocks of 256, 256 and 188. Q stops after the first; q differs in case from the
  // hot key and x is not one, so both are dropped and all 700 bytes go out.
  WriteBytes(dir_.File("JOL-MENU.ASC"), std::vector<uint8_t>(700, 'm'));
  struct Case {
    char typed;
    uint8_t key;
    size_t shown;
  } cases[] = {{'Q', 'Q', 256}, {'q', 0, 700}, {'x', 0, 700}};
  for (const Case& c : cases) {
    KeyAfterFirstBlock console(env_, c.typed);
    DoorIoState state;
    state.TimeLimitSecs = 3600;
    CallerIo io(env_, state, console);
    state.LimitStartSecs = io.SecondsNow();
    CountingSysop sysop;
    io.SetSysopSide(&sysop);
    // host_ still notes to the fixture's console, so console.shown counts only what this io
    // displays.
    EXPECT_EQ(DisplayTextFile(host_, io, dir_.File("JOL-MENU.ASC"), "UDCQSGRIA"), c.key);
    EXPECT_EQ(console.shown, c.shown) << c.typed;
    EXPECT_EQ(sysop.drawn, 1) << "the status line is drawn again first";
  }
}

TEST_F(TextDisplayTest, LocateScreenPrefersAnsiForAnsiCallersOnly) {
  // A file named just .ASC is there so that the empty name is shown to be refused for itself, not
  // for want of a file.
  for (const char* name : {"BOTH.ANS", "BOTH.ASC", "ANSI.ANS", "PLAIN.ASC", ".ASC"}) {
    WriteText(dir_.File(name), std::string("contents of ") + name);
  }
  const struct {
    const char* name;
    bool ansi;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"BOTH", true, "BOTH.ANS"},    {"BOTH", false, "BOTH.ASC"},  {"ANSI", true, "ANSI.ANS"},
      {"ANSI", false, nullptr},      {"PLAIN", true, "PLAIN.ASC"}, {"NONE", true, nullptr},
      {"plain", false, "plain.ASC"}, {"", false, nullptr},
  };
  for (const auto& c : cases) {
    LocatedScreen s = LocateScreen(env_, dir_.path(), c.name, c.ansi);
    EXPECT_EQ(s.found, c.found != nullptr) << c.name << c.ansi;
    if (c.found != nullptr) {
      EXPECT_EQ(s.file_name, c.found);
      // For "plain" the name keeps the case it was asked in, while the file on disk is PLAIN.ASC;
      // ResolvePath leads to the real file, and its contents carry the upper-case name.
      EXPECT_EQ(ReadText(env_.ResolvePath(s.path)), "contents of " + UpperCase(c.found));
    }
  }
}

}  // namespace
}  // namespace jolto
