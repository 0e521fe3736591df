// Creating and removing the work directory.
#include "door/run/work_dir.h"

#include <algorithm>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {

namespace {

constexpr int kFirstWorkNumber = 1976;
constexpr int kLastWorkNumber = 65535;

// Anything of that name, a dangling link included, which the plain test misses because it
// follows links.
bool NameTaken(Env& env, const std::string& temp, const std::string& name) {
  if (FileExists(env, temp + name)) return true;
  std::vector<DirEntry> entries;
  return env.ListDir(temp, name, &entries).ok() && !entries.empty();
}

std::string WithoutSeparator(const std::string& dir) {
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) {
    return dir.substr(0, dir.size() - 1);
  }
  return dir;
}

}  // namespace

std::string CreateWorkDir(Host& host, const std::string& temp_path, const std::string& origin) {
  std::string temp = AddBackslash(host.env.FullPath(temp_path));
  std::string bare = WithoutSeparator(temp);
  if (!FileExists(host.env, bare) && !host.env.MakeDir(bare).ok()) {
    host.notice.LocalNotice("Error in Config Temp Path");
  }
  // The sysop is told where the door tried, and which setting to mend.
  const std::string failed =
      "Error creating work directory in " + temp + (origin.empty() ? "" : " (" + origin + ")");
  for (int n = kFirstWorkNumber; n <= kLastWorkNumber; ++n) {
    const std::string name = std::to_string(n) + ".JOL";
    if (NameTaken(host.env, temp, name)) continue;
    Status made = host.env.MakeDir(temp + name);
    if (made.ok()) return AddBackslash(temp + name);
    // Made by another run between the test and the make: that one is taken, try the next.
    if (!NameTaken(host.env, temp, name)) CheckIo(made, failed);
  }
  // Every name is taken: as DOS refuses a directory that exists.
  FatalError(std::to_string(kDosAccessDenied) + ": " + failed);
}

bool EmptyWorkDir(Env& env, const std::string& work_dir) {
  ClearDirectory(env, work_dir);
  std::vector<DirEntry> entries;
  if (!env.ListDir(work_dir, "*.*", &entries).ok()) return false;
  return std::none_of(entries.begin(), entries.end(),
                      [](const DirEntry& e) { return !e.is_dir && !e.is_special; });
}

void RemoveWorkDir(Host& host, const std::string& work_dir) {
  ClearDirectory(host.env, work_dir, /*special_too=*/true);
  if (!host.env.RemoveDir(WithoutSeparator(work_dir)).ok()) {
    host.notice.LocalNotice("Unable to remove work dir");
  }
}

}  // namespace jolto
