// Writers in processes of their own, as the doors of several lines are, let go together so
// that they meet on the shared files.
#pragma once

#include <functional>

namespace jolto::testing {

// Runs writer(0) .. writer(count - 1), each in a child process of its own; none starts before
// all of them exist. What writer returns is the child's exit code (an exception ends it with 1).
// The test fails for each child that does not exit with 0.
void RunForkedWriters(int count, const std::function<int(int)>& writer);

}  // namespace jolto::testing
