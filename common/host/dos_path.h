// How a DOS path from the BBS's files becomes a host path: drive letters, separators, and
// DOS wildcard matching. Pure text operations; the case matching against the disk is the Env's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace jolto {

// The environment variable that maps drive letter d, e.g. JOLTO_DRIVE_C.
std::string DriveVariable(char drive);

struct MappedPath {
  std::string path;         // host path, "/" separators
  char unmapped_drive = 0;  // the drive letter when its variable is not set
};

// "C:\RA\MSGBASE\" with JOLTO_DRIVE_C=/srv/bbs/c gives "/srv/bbs/c/RA/MSGBASE/". A path without
// a drive letter keeps its relation to the current directory; "/..." is used as it is.
// Backslashes always separate. Lookup gives a variable's value, empty when unset.
MappedPath MapDosPath(const std::string& path,
                      const std::function<std::string(const std::string&)>& lookup);

// Splits on "/" dropping empty pieces.
std::vector<std::string> SplitPath(const std::string& path);

// Absolute and without "." or ".." components; cwd ends in "/". A trailing "/" is kept.
std::string NormalizePath(const std::string& path, const std::string& cwd);

bool EqualsIgnoreCase(const std::string& a, const std::string& b);
bool HasWildcards(const std::string& name);
// DOS matching: name and extension apart, "*" and "?", letters without regard to case; "*.*"
// and "*" match every name.
bool MatchesDosPattern(const std::string& pattern, const std::string& name);

}  // namespace jolto
