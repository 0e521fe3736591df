// Shared opens and locks with retry, and small file and directory tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/host/env.h"
#include "common/host/host.h"

namespace jolto {

// Opens the file; while the open is refused with 5 because another program holds it in a
// conflicting mode, waits the delay and tries again, at most policy.tries attempts in all (one at
// least). Through each delay the open is asked again a few milliseconds apart, so the file is
// had soon after its holder lets go. Any other error, a 5 for lack of permission included, ends
// the attempts at once. *last gets the final status; on_retry runs before each delay.
bool OpenWithRetry(Env& env, const std::string& path, OpenMode mode, ShareMode share,
                   const RetryPolicy& policy, std::unique_ptr<File>* file, Status* last = nullptr,
                   const std::function<void()>& on_retry = {});

// 0 when the range was locked, else the error code; a lock violation (33) is retried as
// OpenWithRetry retries a sharing conflict.
int LockWithRetry(Env& env, File& file, uint32_t offset, uint32_t length,
                  const RetryPolicy& policy);
int UnlockRegion(File& file, uint32_t offset, uint32_t length);

// The directory part (ending in "/", or empty for a bare name) and the last component of a
// host path.
void SplitLast(const std::string& host_path, std::string* dir, std::string* last);

// Wildcards in the last component; directories count; an empty name is never found.
bool FileExists(Env& env, const std::string& name);
// The size of the first matching entry, or -1.
int32_t FileSizeByName(Env& env, const std::string& name);
// Deletes every file and link in the directory; errors are ignored. A socket, pipe or device is
// nothing the door wrote and stays unless special_too (the local console's socket lives in the
// work directory for the whole run, which is emptied after every transfer).
void ClearDirectory(Env& env, const std::string& dir, bool special_too = false);
// Ends in the host separator.
std::string CurrentDirectory(Env& env);
// Appends the host separator unless the path already ends in one (or in "\"). An empty path
// stays empty: it is the current directory, not the root.
std::string AddBackslash(const std::string& path);

}  // namespace jolto
