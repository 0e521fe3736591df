// Choosing COMn's line: a value that names no line gives one notice and a line without carrier,
// on which the door's loops end at once.
#include "door/line/open_caller_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/testing/bbs_test_support.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

TEST(OpenCallerLineTest, ALineThatCannotBeHadIsOneNoticeAndNoCarrier) {
  std::unique_ptr<Env> real = NewPosixEnv();
  testing::TempDir dir;
  testing::WriteText(dir.File("plain"), "not a terminal");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Duplicating and closing yields a number that is known not to be open. It has to come after the
  // pipe is made, or the pipe could be given that same number.
  int closed = ::dup(0);
  ::close(closed);
  // A pipe is open and passes fstat, but it is neither a socket nor a terminal, so it reaches the
  // last refusal for descriptors.
  const std::string pipe_fd = std::to_string(pipe_fds[0]);
  struct Case {
    std::string value;
    std::string notice;
  } cases[] = {
      {"fd:x", "JOLTO_COM3: \"fd:x\" is not a descriptor number"},
      {"stdio,raw", "JOLTO_COM3: unknown suffix \",raw\" in \"stdio,raw\""},
      {dir.File("none"),
       "JOLTO_COM3: cannot open " + dir.File("none") + ": No such file or directory"},
      {dir.File("plain") + ",telnet", "JOLTO_COM3: " + dir.File("plain") + " is not a terminal"},
      {"fd:" + std::to_string(closed),
       "JOLTO_COM3: descriptor " + std::to_string(closed) + " is not open"},
      {"fd:" + pipe_fd,
       "JOLTO_COM3: descriptor " + pipe_fd + " is neither a socket nor a terminal"},
  };
  for (const auto& c : cases) {
    // A new environment and sink for each case, so the count of one notice is not mixed with
    // earlier cases.
    testing::VarEnv env(*real);
    testing::RecordingSink sink;
    env.vars["JOLTO_COM3"] = c.value;
    auto line = OpenCallerLine(env, sink, 3);
    ASSERT_EQ(sink.notices.size(), 1u) << c.value;
    EXPECT_EQ(sink.notices[0], c.notice);
    // The calls a door would make on any line: output is taken and counts as sent at once, so no
    // loop waits on it.
    line->ComInit();
    line->ComSetFlowControl(2);
    EXPECT_FALSE(line->ComCarrier()) << c.value;
    EXPECT_TRUE(line->ComPutNoWait('x'));
    EXPECT_TRUE(line->ComOutputEmpty());
    EXPECT_TRUE(line->ComInputEmpty());
    std::vector<PollItem> items;
    line->AddPollItems(&items);
    EXPECT_TRUE(items.empty());
    line->ComDeinit();
    // Using the line must not add to the notice given when it was opened.
    EXPECT_EQ(sink.notices.size(), 1u) << c.value;
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace jolto
