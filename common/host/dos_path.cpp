// DOS path mapping and wildcard matching.
#include "common/host/dos_path.h"

#include <cctype>

namespace jolto {

namespace {

// Folds only A to Z, whatever the locale; other bytes, such as accented letters, must match
// exactly.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// At a star, tries the rest of the pattern against each remaining tail of the text, the empty one
// included, so "A*" matches "A". The end test comes after the recursive call for that reason.
// Without a star, both must run out together.
bool GlobMatch(const char* p, const char* pe, const char* s, const char* se) {
  while (p < pe) {
    if (*p == '*') {
      ++p;
      for (const char* t = s;; ++t) {
        if (GlobMatch(p, pe, t, se)) return true;
        if (t == se) return false;
      }
    }
    if (s == se) return false;
    if (*p != '?' && LowerAscii(*p) != LowerAscii(*s)) return false;
    ++p;
    ++s;
  }
  return s == se;
}

bool GlobMatch(const std::string& pattern, const std::string& text) {
  return GlobMatch(pattern.data(), pattern.data() + pattern.size(), text.data(),
                   text.data() + text.size());
}

void SplitExtension(const std::string& name, std::string* base, std::string* ext) {
  auto dot = name.rfind('.');
  // The last dot splits, so "A.B.C" gives "A.B" and "C". A leading dot belongs to the base: ".QWK"
  // has no extension.
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    ext->clear();
  } else {
    *base = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

}  // namespace

std::string DriveVariable(char drive) {
  return std::string("JOLTO_DRIVE_") +
         static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
}

MappedPath MapDosPath(const std::string& path,
                      const std::function<std::string(const std::string&)>& lookup) {
  MappedPath out;
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  bool has_drive = p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
  if (!has_drive) {
    out.path = p;
    return out;
  }
  std::string root = lookup(DriveVariable(p[0]));
  // Without a root the path keeps its drive letter, and unmapped_drive tells the caller which
  // drive had none.
  if (root.empty()) {
    out.unmapped_drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    out.path = p;
    return out;
  }
  // With root "/bbs", both "C:\RA" and "C:RA" become "/bbs/RA": a path without a slash after the
  // colon also starts at the drive's root.
  std::string rest = p.substr(2);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (root.back() != '/') root += '/';
  out.path = root + rest;
  return out;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::string NormalizePath(const std::string& path, const std::string& cwd) {
  // A relative path is appended directly, so cwd must end in a slash.
  std::string full = (!path.empty() && path[0] == '/') ? path : cwd + path;
  std::vector<std::string> out;
  for (const auto& part : SplitPath(full)) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so "/../x" becomes "/x".
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string result;
  for (const auto& part : out) result += "/" + part;
  if (result.empty()) return "/";
  // Splitting loses the final slash, so it is put back here. With cwd "/a/b/", ".." gives "/a/"
  // and an empty path gives "/a/b/".
  bool trailing = !path.empty() ? (path.back() == '/' || path.back() == '.') : true;
  if (trailing) result += '/';
  return result;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool MatchesDosPattern(const std::string& pattern, const std::string& name) {
  // Handled first because "*.*" must also match names without a dot.
  if (pattern == "*" || pattern == "*.*") return true;
  std::string pbase, pext, nbase, next;
  SplitExtension(pattern, &pbase, &pext);
  SplitExtension(name, &nbase, &next);
  // A pattern without a dot is held against the whole name, so "BBS*" matches "BBSID.QWK". With a
  // dot, base and extension must each match, so "BBS*." matches only names with an empty
  // extension.
  if (pattern.find('.') == std::string::npos) return GlobMatch(pattern, name);
  return GlobMatch(pbase, nbase) && GlobMatch(pext, next);
}

}  // namespace jolto
