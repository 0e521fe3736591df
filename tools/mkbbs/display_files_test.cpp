// The screen files: both forms of every screen the door and the packet look for, menus that show
// every key the door listens to, and plain forms that a caller without ANSI can read.
#include "tools/mkbbs/display_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace jolto::mkbbs {
namespace {

std::map<std::string, std::string> Files() {
  std::map<std::string, std::string> out;
  for (const DisplayFile& f : MakeDisplayFiles(MakeSampleSystem(1))) {
    EXPECT_TRUE(out.emplace(f.name, f.bytes).second) << "twice: " << f.name;
  }
  return out;
}

TEST(DisplayFilesTest, EveryScreenInBothFormsAndTheHelpFile) {
  const auto files = Files();
  for (std::string base : {"JOL-OPEN", "JOL-MENU", "JOL-CFG", "WELCOME", "NEWS", "GOODBYE"}) {
    EXPECT_TRUE(files.count(base + ".ANS")) << base;
    EXPECT_TRUE(files.count(base + ".ASC")) << base;
  }
  for (const char* bulletin : kBulletinNames) {
    EXPECT_TRUE(files.count(std::string(bulletin) + ".ANS")) << bulletin;
    EXPECT_TRUE(files.count(std::string(bulletin) + ".ASC")) << bulletin;
  }
  EXPECT_TRUE(files.count("JOLTO.HLP"));
  for (const auto& [name, bytes] : files) {
    // Base names must fit Config.Jol's 8-character screen fields.
    EXPECT_LE(name.find('.'), 8u) << name;
  }
}

TEST(DisplayFilesTest, AnsiFormsDrawWithColourPlainFormsStaySevenBitText) {
  for (const auto& [name, bytes] : Files()) {
    const bool ansi = name.ends_with(".ANS");
    EXPECT_EQ(bytes.find('\x1B') != std::string::npos, ansi) << name;
    if (ansi) {
      EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(),
                              [](char c) { return static_cast<uint8_t>(c) >= 0x80; }))
          << name << " has no box or block characters";
    } else {
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<uint8_t>(c) < 0x80;
      })) << name;
    }
    // Every line feed follows a carriage return.
    for (size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', lf + 1)) {
      ASSERT_GT(lf, 0u);
      EXPECT_EQ(bytes[lf - 1], '\r') << name;
    }
  }
}

TEST(DisplayFilesTest, MenusOfferEveryHotKeyOfTheDoor) {
  const auto files = Files();
  const std::pair<std::string, std::string> menus[] = {{"JOL-MENU", "UDCQSGRIA"},
                                                       {"JOL-CFG", "NSBLCPAFOYQDTZVEHU"}};
  for (const auto& [menu, keys] : menus) {
    const std::string& plain = files.at(menu + ".ASC");
    for (char key : keys) {
      EXPECT_NE(plain.find(std::string("(") + key + ")"), std::string::npos) << menu << " " << key;
    }
    // The door waits for the key right after the screen: no line end after the prompt.
    EXPECT_FALSE(plain.ends_with("\r\n")) << menu;
  }
}

}  // namespace
}  // namespace jolto::mkbbs
