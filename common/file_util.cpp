// Shared opens and locks with retry, and small file and directory tests.
#include "common/file_util.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace jolto {
namespace {

// The holder of a file or of a lock byte is usually done within milliseconds: through each of
// the policy's delays the waiter asks again, a millisecond after the refusal and then at most
// a few milliseconds apart, so it gets in soon after the holder lets go. The whole wait stays
// the policy's (tries - 1) delays of the host's clock, and on_retry runs once for each delay.
constexpr uint32_t kFirstPollMs = 1;
constexpr uint32_t kLongestPollMs = 8;

template <typename Try, typename Held>
Status RetryWhileHeld(Env& env, const RetryPolicy& policy, const Try& try_once, const Held& held,
                      const std::function<void()>& on_retry) {
  Status status = try_once();
  uint32_t poll_ms = kFirstPollMs;
  for (uint32_t attempt = 1; held(status) && attempt < policy.tries; ++attempt) {
    if (on_retry) on_retry();
    uint32_t left = policy.delay_ms;
    do {
      uint32_t wait = std::min(poll_ms, left);
      env.SleepMs(wait);
      left -= wait;
      poll_ms = std::min(poll_ms * 2, kLongestPollMs);
      status = try_once();
    } while (held(status) && left > 0);
  }
  return status;
}

}  // namespace

void SplitLast(const std::string& host_path, std::string* dir, std::string* last) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *last = host_path;
  } else {
    *dir = host_path.substr(0, slash + 1);
    *last = host_path.substr(slash + 1);
  }
}

bool OpenWithRetry(Env& env, const std::string& path, OpenMode mode, ShareMode share,
                   const RetryPolicy& policy, std::unique_ptr<File>* file, Status* last,
                   const std::function<void()>& on_retry) {
  Status status = RetryWhileHeld(
      env, policy, [&] { return env.Open(path, mode, share, file); },
      [](const Status& s) { return s.sharing_conflict(); }, on_retry);
  if (last != nullptr) *last = status;
  return status.ok();
}

int LockWithRetry(Env& env, File& file, uint32_t offset, uint32_t length,
                  const RetryPolicy& policy) {
  return RetryWhileHeld(
             env, policy, [&] { return file.Lock(offset, length); },
             [](const Status& s) { return s.code() == kDosLockViolation; }, {})
      .code();
}

int UnlockRegion(File& file, uint32_t offset, uint32_t length) {
  return file.Unlock(offset, length).code();
}

bool FileExists(Env& env, const std::string& name) {
  // A search for no name finds nothing; the host would take it for the current directory.
  return !name.empty() && env.FileExists(name);
}

int32_t FileSizeByName(Env& env, const std::string& name) {
  if (name.empty()) return -1;
  std::string dir;
  std::string last;
  SplitLast(env.ResolvePath(name), &dir, &last);
  std::vector<DirEntry> entries;
  if (last.empty() || !env.ListDir(dir, last, &entries).ok() || entries.empty()) return -1;
  uint64_t size = std::min<uint64_t>(entries.front().size, std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(size);
}

void ClearDirectory(Env& env, const std::string& dir, bool special_too) {
  std::vector<DirEntry> entries;
  if (!env.ListDir(dir, "*.*", &entries).ok()) return;
  // A link goes too, even one to a directory (a crafted archive can leave one): only the link
  // is removed, never what it points at, and the directory can then be removed.
  for (const DirEntry& e : entries) {
    if (e.is_special && !special_too) continue;
    if (!e.is_dir || e.is_link) {
      IgnoreStatus(env.RemoveFile(AddBackslash(dir) + e.name),
                   "what stays is found by the caller's listing afterwards");
    }
  }
}

std::string CurrentDirectory(Env& env) {
  return env.CurrentDirectory();
}

std::string AddBackslash(const std::string& path) {
  // An empty directory is the current one; a separator would turn it into the root.
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  return path + '/';
}

}  // namespace jolto
