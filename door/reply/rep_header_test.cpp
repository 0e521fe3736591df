// The names under which the door takes commands.
#include "door/reply/rep_header.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

TEST(RepHeaderTest, ControlNames) {
  for (const char* name : {"QMAIL", "qmail", "MarkMail", "QWIKMAIL", "JOLTO", "TOMCAT", "RAMAIL"}) {
    EXPECT_TRUE(IsControlName(name)) << name;
  }
  // Near misses: one trailing blank, one letter too many and one too few are each enough to fail.
  for (const char* name : {"", "QMAIL ", "JOHN SMITH", "QMAILX", "JOLT"}) {
    EXPECT_FALSE(IsControlName(name)) << name;
  }
}

}  // namespace
}  // namespace jolto
