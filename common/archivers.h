// The archiver table: the host's packing and unpacking programs found along PATH, the argument
// lists that run them, recognition of an archive's type from its contents, and the expansion
// of the protocol command-line templates.
//
// Archive types are 1..7 with a packer letter and a packet extension:
//   1 L ".LZH"  2 Z ".ZIP"  3 A ".ARC"  4 O ".ZOO"  5 D ".DWC"  6 J ".ARJ"  7 H ".HYP"
// and 0 for an archive that was not recognised. The DOS programs these types were made for do
// not run here; each slot holds the host program with the same role:
//   LZH  pack and unpack: jlha, else lha (same command letters); unpack only: lhasa
//   ZIP  pack: zip (Info-ZIP); unpack: unzip
//   ARC  pack and unpack: arc
//   ARJ  pack and unpack: arj
//   ZOO, DWC, HYP: no host program; those slots stay empty.
//
// Running them: every child reads /dev/null (arc, for one, loops for ever on its overwrite
// prompt at end of input), no shell ever sees the arguments, and the child's working
// directory is the work directory for packing and unpacking alike.
//
// What an unpack guarantees: only the named member is asked for, and nothing is written outside
// the work directory: unzip -j, arj e and lha/lhasa "i" drop the directory part of a member's
// stored name, so "../x" and "/abs/x" land as "x" in the work directory (unzip matches the
// member against the whole stored name, so it does not take "../x" for "x" at all); arc
// refuses a stored name holding a "/" as illegal. What it does not guarantee: that the member was
// there (the LHA programs exit 0 when it is missing), the letter case of the file left behind
// (lhasa lower-cases names of DOS archives), and that the file left behind is a regular file
// (unzip restores a symlink member as a symlink). So an unpack counts as done only when
// FindExtractedMember finds the member as a regular file; anything else is a failed unpack.
// Member names are matched without regard to case by unzip; arj and arc match them exactly,
// which suits the upper-case names the offline readers write; the LHA programs are asked for
// the name as given and its upper- and lower-case forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/host/env.h"

namespace jolto {

enum ArchiveType : int {
  kArchiveUnknown = 0,
  kArchiveLzh = 1,
  kArchiveZip = 2,
  kArchiveArc = 3,
  kArchiveZoo = 4,
  kArchiveDwc = 5,
  kArchiveArj = 6,
  kArchiveHyp = 7,
};
inline constexpr int kArchiveTypeCount = 7;

// 'L', 'Z', 'A', 'O', 'D', 'J', 'H' for types 1..7; 0 for any other number.
char ArchiveLetter(int type);
// ".LZH", ".ZIP", ... for types 1..7; empty for any other number.
std::string ArchiveExtension(int type);
// The type of a packer letter (either case), 0 when no type has it.
int ArchiveTypeOfLetter(char letter);

// The argument dialect of a found program.
enum class ArchiverTool { kNone, kLha, kLhasa, kZip, kUnzip, kArc, kArj };

struct ArchiverProgram {
  std::string path;  // full host path; empty when none of the slot's candidates exists
  ArchiverTool tool = ArchiverTool::kNone;
  bool found() const { return tool != ArchiverTool::kNone; }
};

struct ArchiverEntry {
  ArchiverProgram pack;    // only ever a program that can pack
  ArchiverProgram unpack;  // only ever a program that can extract
};

class ArchiverTable {
 public:
  // Types 1..7; any other number (0 included) gives an entry with no programs, so nothing can
  // be run for an archive that was not recognised.
  const ArchiverEntry& Entry(int type) const;
  // Types 1..7 only; any other number throws std::out_of_range.
  ArchiverEntry& MutableEntry(int type);

 private:
  std::array<ArchiverEntry, kArchiveTypeCount + 1> entries_;
  ArchiverEntry none_;
};

// The first directory of PATH (":"-separated) holding the program as a regular file this
// process may run; the result is the full host path (absolute, "." and ".." resolved, letter
// case as on disk). The current directory is never searched, not even through an empty PATH
// entry: uploads land there. A DOS program name ending in ".COM" or ".EXE" also matches the
// program without the extension, as this host's programs are named ("DSZ.COM" finds dsz).
// Found nowhere, or a name holding a directory: empty, which names no program file, so
// ProgramFileExists and FileExists are false for it and running it fails as a missing program.
std::string FindOnPath(Env& env, const std::string& name);

// A protocol program: first beside the running program's own executable (the programs of one
// installation go together, so the door's own protocol front end is found without PATH), then
// as FindOnPath; names match as there.
std::string FindProtocolProgram(Env& env, const std::string& name);

// True when the path names a regular file (a directory or an empty path is no program).
bool ProgramFileExists(Env& env, const std::string& path);

// Fills every slot from the first candidate that exists.
ArchiverTable BuildArchiverTable(Env& env);

// 0..7 from the file's first bytes (and, for DWC, its last 27); 0 when it cannot be read.
int DetectArchiveType(Env& env, const std::string& path);

// Arguments that move every named file of the work directory into the packet, storing no
// directory names. packet_name and file_names are bare names inside the work directory; the
// child runs there. Empty when the program cannot pack.
std::vector<std::string> PackArgs(const ArchiverProgram& packer, const std::string& packet_name,
                                  const std::vector<std::string>& file_names);

// Arguments that extract the members (bare names) from the archive into work_dir in one run,
// overwriting without asking. Empty when the program cannot extract. Whether each was there
// only the work directory tells: unzip, arc and arj end with a non-zero exit code when any one
// of them is missing, the LHA programs do not, hence FindExtractedMember.
std::vector<std::string> UnpackArgs(const ArchiverProgram& unpacker,
                                    const std::string& archive_path,
                                    const std::vector<std::string>& members,
                                    const std::string& work_dir);

// The host path of the member in work_dir, its name matched without regard to case, when it
// is a regular file (not a directory, not a symlink); else empty.
std::string FindExtractedMember(Env& env, const std::string& work_dir, const std::string& member);

// The protocol command line: "%1" the remote port, "%2" the caller's speed, "%4" the file
// name, "%9" the locked speed (the caller's when it is 0), "%%" one "%"; any other "%c" and a
// trailing "%" stay as they are. Cut to 255 characters.
std::string ExpandTemplate(const std::string& tmpl, const std::string& file_name,
                           int32_t remote_port, uint32_t caller_baud, uint32_t locked_baud);

}  // namespace jolto
