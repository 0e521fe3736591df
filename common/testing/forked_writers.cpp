// Forking the writers and waiting for them.
#include "common/testing/forked_writers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace jolto::testing {

void RunForkedWriters(int count, const std::function<int(int)>& writer) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> pids;
  for (int w = 0; w < count; ++w) {
    const pid_t pid = ::fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(4);  // all start when the pipe closes
      int code = 1;
      try {
        code = writer(w);
      } catch (...) {
      }
      ::_exit(code);
    }
    pids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (size_t w = 0; w < pids.size(); ++w) {
    int status = 0;
    ASSERT_EQ(::waitpid(pids[w], &status, 0), pids[w]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "writer " << w << " ended with status " << status;
  }
  // The writers that did start have run; without the others the test means nothing.
  ASSERT_EQ(pids.size(), static_cast<size_t>(count)) << "writers that could not be started";
}

}  // namespace jolto::testing
