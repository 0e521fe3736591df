// The archiver table, its argument lists, archive type recognition and protocol templates.
#include "common/archivers.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "common/file_util.h"
#include "common/host/dos_path.h"
#include "common/text.h"

namespace jolto {
namespace {

// Finds the external archiver programs for each archive type, recognises an archive by its bytes,
// and builds the argument lists that pack or unpack it. BuildArchiverTable searches PATH and
// records, beside each path, which tool it is; PackArgs and UnpackArgs later choose their syntax
// by that tool alone. After an unpacking, FindExtractedMember finds the file under whatever letter
// case it was given on disk. Protocol programs take a separate route: FindProtocolProgram locates
// them and ExpandTemplate fills in their command lines. Nothing here starts a program, and apart
// from the read-only tables no state is kept between calls.
struct TypeInfo {
  char letter;
  const char* extension;
};
// The position is the type number less one, so the order must follow the archive type constants:
// the second row, 'Z', is type 2.
constexpr TypeInfo kTypes[kArchiveTypeCount] = {
    {'L', ".LZH"}, {'Z', ".ZIP"}, {'A', ".ARC"}, {'O', ".ZOO"},
    {'D', ".DWC"}, {'J', ".ARJ"}, {'H', ".HYP"},
};

// Types count from 1. Each lookup by type number checks this first, because kTypes is indexed with
// type - 1 and zero would reach before the array.
bool ValidType(int type) {
  return type >= 1 && type <= kArchiveTypeCount;
}

struct Candidate {
  const char* name;
  ArchiverTool tool;
};

// The first program of a list that exists fills the slot.
ArchiverProgram FirstFound(Env& env, std::initializer_list<Candidate> candidates) {
  for (const Candidate& c : candidates) {
    std::string path = FindOnPath(env, c.name);
    // The tool is kept with the path because a path alone would not tell PackArgs or UnpackArgs
    // which argument syntax the program takes.
    if (!path.empty()) return ArchiverProgram{path, c.tool};
  }
  return ArchiverProgram();
}

constexpr size_t kDetectBytes = 1024;
constexpr size_t kTrailerBytes = 27;
constexpr size_t kMaxCommandLine = 255;

// Reads up to n bytes from the current position; a failing read keeps what came before it.
size_t ReadSome(File& file, uint8_t* buf, size_t n) {
  size_t total = 0;
  while (total < n) {
    size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the buffer is full,
    // the file ends (zero bytes) or a read fails.
    if (!file.Read(buf + total, n - total, &got).ok() || got == 0) break;
    total += got;
  }
  return total;
}

// Each test checks n before it looks at a byte, so an empty or very short file leaves the unread
// part of the buffer alone and comes out as unknown.
int TypeFromHead(const uint8_t* head, size_t n) {
  if (n >= 4 && head[2] == '-' && head[3] == 'l') return kArchiveLzh;
  if (n >= 2) {
    if (head[0] == 'P' && head[1] == 'K') return kArchiveZip;
    if (head[0] == 'Z' && head[1] == 'O') return kArchiveZoo;
    if (head[0] == 0x60 && head[1] == 0xEA) return kArchiveArj;
  }
  if (n >= 1 && head[0] == 0x1A) {
    // HYP also begins with 0x1A, so its two letters must be tested before the byte alone is taken
    // to mean ARC.
    if (n >= 3 && ((head[1] == 'H' && head[2] == 'P') || (head[1] == 'S' && head[2] == 'T'))) {
      return kArchiveHyp;
    }
    return kArchiveArc;
  }
  return kArchiveUnknown;
}

}  // namespace

char ArchiveLetter(int type) {
  return ValidType(type) ? kTypes[type - 1].letter : '\0';
}

std::string ArchiveExtension(int type) {
  return ValidType(type) ? kTypes[type - 1].extension : std::string();
}

// Letters match in either case: 'z' becomes 'Z', found in the second row, and gives type 2.
int ArchiveTypeOfLetter(char letter) {
  char up = UpperChar(letter);
  for (int type = 1; type <= kArchiveTypeCount; ++type) {
    if (kTypes[type - 1].letter == up) return type;
  }
  return kArchiveUnknown;
}

const ArchiverEntry& ArchiverTable::Entry(int type) const {
  return ValidType(type) ? entries_[static_cast<size_t>(type)] : none_;
}

ArchiverEntry& ArchiverTable::MutableEntry(int type) {
  // The entry of unknown types must stay empty, so it is never handed out for writing.
  if (!ValidType(type)) throw std::out_of_range("archive type " + std::to_string(type));
  return entries_[static_cast<size_t>(type)];
}

bool ProgramFileExists(Env& env, const std::string& path) {
  DirEntry entry;
  return !path.empty() && env.Stat(path, &entry).ok() && !entry.is_dir;
}

namespace {

// The host's name of a DOS program: without its ".COM" or ".EXE"; empty for any other name.
std::string HostProgramName(const std::string& name) {
  if (name.size() <= 4) return std::string();
  std::string ext = UpperCase(name.substr(name.size() - 4));
  // "DSZ.COM" gives "DSZ", with the letter case of the rest kept. The length test above turns away
  // a bare ".EXE", which would leave no name.
  return ext == ".COM" || ext == ".EXE" ? name.substr(0, name.size() - 4) : std::string();
}

bool Runnable(Env& env, const std::string& path) {
  DirEntry entry;
  return env.Stat(path, &entry).ok() && entry.executable;
}

// The program in dir under its own name or its host name, as a full path; empty when neither.
std::string ProgramIn(Env& env, const std::string& dir, const std::string& name) {
  for (const std::string& candidate : {name, HostProgramName(name)}) {
    if (candidate.empty()) continue;
    std::string path = AddBackslash(dir) + candidate;
    if (Runnable(env, path)) return env.FullPath(path);
  }
  return std::string();
}

// Only a plain file name may be searched for. A separator, "." or ".." would let the name lead out
// of the directory being searched.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

std::string FindOnPath(Env& env, const std::string& name) {
  if (!IsBareName(name)) return std::string();
  std::string path = env.GetEnv("PATH");
  size_t start = 0;
  // With "/usr/bin:/bin" the start moves from 0 to 9 and then to 14, past the length of 13, which
  // ends the loop. An empty PATH gives one pass with an empty entry, which is skipped.
  while (start <= path.size()) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    std::string dir = path.substr(start, colon - start);
    start = colon + 1;
    // An empty or relative entry stands for the current directory or a place under it, where
    // the caller's files land.
    if (dir.empty() || dir[0] != '/') continue;
    std::string found = ProgramIn(env, dir, name);
    if (!found.empty()) return found;
  }
  return std::string();
}

// The door's own directory comes before PATH, so a front end installed beside it wins over a
// program of the same name elsewhere.
std::string FindProtocolProgram(Env& env, const std::string& name) {
  if (!IsBareName(name)) return std::string();
  std::string own = env.ProgramDirectory();
  std::string found = own.empty() ? std::string() : ProgramIn(env, own, name);
  return found.empty() ? FindOnPath(env, name) : found;
}

// Types without a program here, such as ZOO, DWC and HYP, keep their empty entries, though
// DetectArchiveType can still recognise them.
ArchiverTable BuildArchiverTable(Env& env) {
  ArchiverTable table;
  // lhasa only extracts, so it may fill the unpack slot but never the pack slot.
  ArchiverEntry& lzh = table.MutableEntry(kArchiveLzh);
  lzh.pack = FirstFound(env, {{"jlha", ArchiverTool::kLha}, {"lha", ArchiverTool::kLha}});
  lzh.unpack = lzh.pack.found() ? lzh.pack : FirstFound(env, {{"lhasa", ArchiverTool::kLhasa}});

  ArchiverEntry& zip = table.MutableEntry(kArchiveZip);
  zip.pack = FirstFound(env, {{"zip", ArchiverTool::kZip}});
  zip.unpack = FirstFound(env, {{"unzip", ArchiverTool::kUnzip}});

  ArchiverEntry& arc = table.MutableEntry(kArchiveArc);
  arc.pack = arc.unpack = FirstFound(env, {{"arc", ArchiverTool::kArc}});

  ArchiverEntry& arj = table.MutableEntry(kArchiveArj);
  arj.pack = arj.unpack = FirstFound(env, {{"arj", ArchiverTool::kArj}});
  return table;
}

int DetectArchiveType(Env& env, const std::string& path) {
  std::unique_ptr<File> file;
  if (!env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file).ok()) return kArchiveUnknown;
  uint8_t head[kDetectBytes];
  int type = TypeFromHead(head, ReadSome(*file, head, sizeof head));
  uint64_t size = 0;
  // The size test also protects the unsigned subtraction, which would wrap for a file shorter than
  // the trailer.
  if (type == kArchiveUnknown && file->Size(&size).ok() && size >= kTrailerBytes &&
      file->Seek(size - kTrailerBytes).ok()) {
    uint8_t tail[kTrailerBytes];
    // DWC is marked at the end of the file, not the start. In a file of 100 bytes the tail begins
    // at 73, so the letters are looked for at offsets 97 and 98.
    if (ReadSome(*file, tail, sizeof tail) == sizeof tail && tail[24] == 'D' && tail[25] == 'W') {
      type = kArchiveDwc;
    }
  }
  IgnoreStatus(file->Close(), "opened to read its first bytes only");
  return type;
}

std::vector<std::string> PackArgs(const ArchiverProgram& packer, const std::string& packet_name,
                                  const std::vector<std::string>& file_names) {
  std::vector<std::string> args;
  switch (packer.tool) {
    case ArchiverTool::kLha:
      // The "m" commands, like zip's "-m", move files into the archive: the originals are deleted
      // once packed.
      args = {"m", packet_name};
      break;
    case ArchiverTool::kZip:
      args = {"-j", "-m", packet_name};
      break;
    case ArchiverTool::kArc:
      args = {"m", packet_name};
      break;
    case ArchiverTool::kArj:
      // "-+" keeps switches from the ARJ_SW variable out of the door's command line.
      args = {"m", "-+", "-e", "-y", packet_name};
      break;
    case ArchiverTool::kNone:
    case ArchiverTool::kLhasa:
    case ArchiverTool::kUnzip:
      // A tool that cannot pack gives an empty list, without even the file names.
      return args;
  }
  args.insert(args.end(), file_names.begin(), file_names.end());
  return args;
}

std::vector<std::string> UnpackArgs(const ArchiverProgram& unpacker,
                                    const std::string& archive_path,
                                    const std::vector<std::string>& members,
                                    const std::string& work_dir) {
  std::string dir = AddBackslash(work_dir);
  std::vector<std::string> args;
  switch (unpacker.tool) {
    case ArchiverTool::kLha:
    case ArchiverTool::kLhasa: {
      // These match names exactly and exit 0 whether or not anything matched, so asking for
      // the other letter cases as well costs nothing and finds the member of a DOS archive.
      args = {"efiw=" + dir, archive_path};
      for (const std::string& member : members) {
        for (const std::string& form : {member, UpperCase(member), LowerCase(member)}) {
          // The search starts after the command and the archive path, so only member names count
          // as repeats. "Msg.dat" adds three forms, "MSG.DAT" only two.
          if (std::find(args.begin() + 2, args.end(), form) == args.end()) args.push_back(form);
        }
      }
      return args;
    }
    case ArchiverTool::kUnzip:
      // "-C" makes unzip match member names without regard to case, so one form of each name is
      // enough here.
      args = {"-o", "-j", "-C", archive_path};
      args.insert(args.end(), members.begin(), members.end());
      args.insert(args.end(), {"-d", dir});
      return args;
    case ArchiverTool::kArc:
      // arc extracts into its working directory, which is the work directory.
      args = {"eo", archive_path};
      break;
    case ArchiverTool::kArj:
      args = {"e", "-+", "-y", archive_path, dir};
      break;
    case ArchiverTool::kNone:
    case ArchiverTool::kZip:
      return {};
  }
  args.insert(args.end(), members.begin(), members.end());
  return args;
}

std::string FindExtractedMember(Env& env, const std::string& work_dir, const std::string& member) {
  std::vector<DirEntry> entries;
  if (member.empty() || !env.ListDir(work_dir, "*.*", &entries).ok()) return std::string();
  const DirEntry* found = nullptr;
  for (const DirEntry& e : entries) {
    if (e.name == member) {
      found = &e;
      break;
    }
    // The first match that differs only in case is remembered, but the loop goes on, since an
    // exact name later in the listing takes precedence.
    if (found == nullptr && EqualsIgnoreCase(e.name, member)) found = &e;
  }
  // A link is refused because it could stand for a file outside the work directory.
  if (found == nullptr || found->is_dir || found->is_link) return std::string();
  return AddBackslash(work_dir) + found->name;
}

// Goes through the template once, so a percent sign inside an inserted file name is not expanded
// again. With port 1, caller speed 2400 and locked speed 0, "%1 %9 %%4" becomes "1 2400 %4".
std::string ExpandTemplate(const std::string& tmpl, const std::string& file_name,
                           int32_t remote_port, uint32_t caller_baud, uint32_t locked_baud) {
  std::string out;
  bool after_percent = false;
  for (char c : tmpl) {
    if (!after_percent) {
      if (c == '%') {
        after_percent = true;
      } else {
        out += c;
      }
      continue;
    }
    after_percent = false;
    switch (c) {
      case '1':
        out += NumberText(remote_port);
        break;
      case '2':
        out += std::to_string(caller_baud);
        break;
      case '4':
        out += file_name;
        break;
      case '9':
        out += std::to_string(locked_baud != 0 ? locked_baud : caller_baud);
        break;
      case '%':
        out += '%';
        break;
      default:
        // An unknown code stays in the text as written, percent sign included.
        out += '%';
        out += c;
        break;
    }
  }
  if (after_percent) out += '%';
  // The limit applies to the expanded text, so a long file name counts towards it and anything
  // beyond 255 characters is dropped.
  if (out.size() > kMaxCommandLine) out.resize(kMaxCommandLine);
  return out;
}

}  // namespace jolto
