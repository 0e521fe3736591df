// Archive types, template expansion, path search, the archiver table, and the argument lists
// run against the host's real archivers.
#include "common/archivers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/coding.h"
#include "common/file_util.h"
#include "common/host/dos_path.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteText;

// The real host with a PATH of the test's choosing.
class PathEnv : public FaultEnv {
 public:
  // The base Env is the caller's and is used by reference here, so it must outlive this object;
  // the tests keep it in a fixture member or a longer-lived local.
  PathEnv(Env& base, std::string path) : FaultEnv(base), path_(std::move(path)) {}
  std::string GetEnv(const std::string& name) override {
    // PATH alone is replaced, so every other variable still comes from the wrapped host.
    return name == "PATH" ? path_ : FaultEnv::GetEnv(name);
  }

 private:
  std::string path_;
};

// mkdir makes one level and fails on an existing name, so a parent has to be made before its
// children. A failed assertion leaves this helper but not the calling test.
void MakeDir(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// The names come back in ListDir's own order, unsorted, and some tests compare them with an
// ordered list.
std::vector<std::string> Names(Env& env, const std::string& dir) {
  std::vector<DirEntry> entries;
  EXPECT_TRUE(env.ListDir(dir, "*.*", &entries).ok());
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

void Append(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
}
// Zip and ARC headers hold their numbers low byte first, so the crafted archives depend on PutU16
// and PutU32 writing that order.
void AppendU16(std::vector<uint8_t>* out, uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  out->insert(out->end(), b, b + 2);
}
void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  out->insert(out->end(), b, b + 4);
}

// The CRC-32 that zip stores, worked bit by bit from the low end: start with all ones, fold in
// each byte, invert at the end. Empty data gives ~0xFFFFFFFF = 0. unzip compares this value with
// the data it extracts.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : data) {
    // Where char is signed, a byte such as 0x80 would widen to 0xFFFFFF80 and flip the upper bits
    // of the sum as well, hence the cast.
    crc ^= static_cast<uint8_t>(c);
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ ((crc & 1u) != 0 ? 0xEDB88320u : 0u);
  }
  return ~crc;
}

struct Member {
  std::string name;  // as stored, directories and all
  std::string data;
};

// A zip archive of stored members, whatever their names say.
std::vector<uint8_t> CraftZip(const std::vector<Member>& members) {
  std::vector<uint8_t> out;
  // The central directory is collected alongside the local entries and appended after the last
  // one, because the format puts it behind all member data.
  std::vector<uint8_t> central;
  for (const Member& m : members) {
    // Taken before this member's header is appended, since the directory must point at the
    // header's first byte. With a first member "../BBSID.MSG" holding "up", the second starts at
    // 30 + 12 + 2 = 44.
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = Crc32(m.data);
    uint32_t size = static_cast<uint32_t>(m.data.size());
    uint16_t name_len = static_cast<uint16_t>(m.name.size());
    AppendU32(&out, 0x04034B50);
    // Version needed 2.0, no flags, method 0 (stored), time 0, date 0x21. A DOS date packs the
    // year since 1980, month and day as year << 9 | month << 5 | day, so 0x21 = 1 << 5 | 1 is 1
    // January 1980; 0 would be month 0, day 0.
    for (uint16_t v : {uint16_t{20}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0x21}}) {
      AppendU16(&out, v);
    }
    AppendU32(&out, crc);
    // Packed and unpacked size are equal because the data is stored as it is.
    AppendU32(&out, size);
    AppendU32(&out, size);
    AppendU16(&out, name_len);
    // No extra field, so the name follows this header at once and the data follows the name.
    AppendU16(&out, 0);
    Append(&out, m.name);
    Append(&out, m.data);

    AppendU32(&central, 0x02014B50);
    // The same fields as in the local header with "version made by" put in front. Its high byte 0
    // means a DOS file system, so the external attributes below are read as DOS ones, and 0 there
    // is a plain file.
    for (uint16_t v :
         {uint16_t{20}, uint16_t{20}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0x21}}) {
      AppendU16(&central, v);
    }
    AppendU32(&central, crc);
    AppendU32(&central, size);
    AppendU32(&central, size);
    // Name length, then no extra field, no comment, disk 0 and no internal attributes. These and
    // the two numbers after them must agree with the local header, as unzip finds members through
    // the directory.
    for (uint16_t v : {name_len, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
      AppendU16(&central, v);
    }
    AppendU32(&central, 0);
    AppendU32(&central, offset);
    Append(&central, m.name);
  }
  // Must be read before the insert below, while the size of out is still the place where the
  // directory begins.
  uint32_t central_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  AppendU32(&out, 0x06054B50);
  uint16_t count = static_cast<uint16_t>(members.size());
  // This disk, the disk holding the directory, then the member count for this disk and for the
  // whole archive, which are equal in an archive of one part.
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, count, count}) AppendU16(&out, v);
  AppendU32(&out, static_cast<uint32_t>(central.size()));
  AppendU32(&out, central_offset);
  AppendU16(&out, 0);
  return out;
}

// An ARC archive of stored members; names longer than the 12-character field are cut.
std::vector<uint8_t> CraftArc(const std::vector<Member>& members) {
  std::vector<uint8_t> out;
  for (const Member& m : members) {
    out.push_back(0x1A);
    out.push_back(2);  // stored
    std::string name = m.name.substr(0, 12);
    Append(&out, name);
    // The name field is 13 bytes with its closing zero. The cut to 12 keeps this count at 1 or
    // more, so the subtraction cannot wrap: "../BBSID.MSG" has exactly 12 characters and gets one
    // zero.
    out.insert(out.end(), 13 - name.size(), 0);
    // The packed size here and the original size at the end of the header are the same number,
    // since the data is not compressed; a reader steps over the member by the packed one.
    AppendU32(&out, static_cast<uint32_t>(m.data.size()));
    AppendU16(&out, 0x21);
    AppendU16(&out, 0);
    AppendU16(&out, 0);
    AppendU32(&out, static_cast<uint32_t>(m.data.size()));
    Append(&out, m.data);
  }
  // A marker with method 0 ends the archive; there is no directory behind it.
  out.push_back(0x1A);
  out.push_back(0);
  return out;
}

TEST(ArchiveTypeTest, LettersAndExtensions) {
  const char letters[] = "LZAODJH";
  const char* extensions[] = {".LZH", ".ZIP", ".ARC", ".ZOO", ".DWC", ".ARJ", ".HYP"};
  // Types count from 1 and the arrays from 0, hence type - 1: type 1 is 'L' and type 7 is 'H'.
  for (int type = 1; type <= kArchiveTypeCount; ++type) {
    EXPECT_EQ(ArchiveLetter(type), letters[type - 1]);
    EXPECT_EQ(ArchiveExtension(type), extensions[type - 1]);
    EXPECT_EQ(ArchiveTypeOfLetter(letters[type - 1]), type);
  }
  EXPECT_EQ(ArchiveTypeOfLetter('z'), kArchiveZip);
  EXPECT_EQ(ArchiveTypeOfLetter('X'), kArchiveUnknown);
  EXPECT_EQ(ArchiveLetter(0), '\0');
  EXPECT_EQ(ArchiveExtension(8), "");
}

TEST(ExpandTemplateTest, Placeholders) {
  struct {
    const char* tmpl;
    uint32_t locked;
    const char* out;
  } cases[] = {
      {"%1 %9 f d sz %4", 19200, "1 19200 f d sz BBSID.QWK"},
      {"port %1 ha on sz %4", 0, "port 1 ha on sz BBSID.QWK"},
      {"%9", 0, "2400"},
      {"%9", 38400, "38400"},
      {"%2", 38400, "2400"},
      {"%%1", 0, "%1"},
      {"%5 %3", 0, "%5 %3"},
      {"100%", 0, "100%"},
      {"%%%", 0, "%%"},
      {"", 0, ""},
  };
  // The template is read once from left to right, and what a placeholder yields is not expanded
  // again. So "%%1" gives "%" and then a plain "1", not the port, and "%%%" gives one "%" for the
  // pair plus the trailing "%" as it stands.
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandTemplate(c.tmpl, "BBSID.QWK", 1, 2400, c.locked), c.out) << c.tmpl;
  }
}

TEST(ExpandTemplateTest, CutTo255Characters) {
  std::string name(200, 'n');
  // 200 + 1 + 200 = 401 characters before the cut. The 255 that stay are the first name, the space
  // and 54 characters of the second, so the limit applies to the expanded line and not to the
  // template.
  std::string line = ExpandTemplate("%4 %4", name, 1, 2400, 0);
  EXPECT_EQ(line, (name + " " + name).substr(0, 255));
}

class DetectTest : public ::testing::Test {
 protected:
  // One file name serves all cases, so each call counts on WriteBytes replacing what the call
  // before left there.
  int Detect(const std::vector<uint8_t>& bytes) {
    WriteBytes(dir_.File("packet"), bytes);
    return DetectArchiveType(*env_, dir_.File("packet"));
  }
  // Builds a file of spaces, which match no leading signature, with two letters at offsets 24 and
  // 25 of its last 27 bytes. For size 27 those are bytes 24 and 25 of the file, for size 100 bytes
  // 97 and 98. The size must be at least 27 to hold a whole trailer.
  static std::vector<uint8_t> WithTrailer(size_t size, uint8_t a, uint8_t b) {
    std::vector<uint8_t> bytes(size, 0x20);
    bytes[size - 27 + 24] = a;
    bytes[size - 27 + 25] = b;
    return bytes;
  }

  std::unique_ptr<Env> env_ = NewPosixEnv();
  TempDir dir_;
};

TEST_F(DetectTest, LeadingSignatures) {
  // Several heads are shorter than the longest signature, or empty, so detection must cope with a
  // short read. The 0x1A cases also fix an order: "HP" or "ST" behind that byte has to be tried
  // before ARC, which takes the byte alone.
  struct {
    std::vector<uint8_t> head;
    int type;
  } cases[] = {
      {{'x', 'x', '-', 'l', 'h', '5', '-'}, kArchiveLzh},
      {{'P', 'K', 3, 4, 0}, kArchiveZip},
      {{'P', 'K', '-', 'l'}, kArchiveLzh},  // the LZH test comes first
      {{'Z', 'O', 'O', ' '}, kArchiveZoo},
      {{0x60, 0xEA, 0x29, 0}, kArchiveArj},
      {{0x1A, 'H', 'P', 0}, kArchiveHyp},
      {{0x1A, 'S', 'T', 0}, kArchiveHyp},
      {{0x1A, 0x08, 'B', 'B'}, kArchiveArc},
      {{0x1A}, kArchiveArc},
      {{'P'}, kArchiveUnknown},
      {{}, kArchiveUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Detect(c.head), c.type) << c.head.size() << " bytes";
  }
}

TEST_F(DetectTest, DwcByItsTrailer) {
  // At 27 bytes the trailer is the whole file; at 5000 it lies far behind the start, so it must be
  // read relative to the end of the file.
  EXPECT_EQ(Detect(WithTrailer(27, 'D', 'W')), kArchiveDwc);
  EXPECT_EQ(Detect(WithTrailer(5000, 'D', 'W')), kArchiveDwc);
  EXPECT_EQ(Detect(WithTrailer(100, 'D', 'X')), kArchiveUnknown);
  // Shorter than the trailer and no leading signature.
  EXPECT_EQ(Detect(std::vector<uint8_t>(26, 'D')), kArchiveUnknown);
  // A leading signature wins over the trailer.
  std::vector<uint8_t> zip = WithTrailer(100, 'D', 'W');
  zip[0] = 'P';
  zip[1] = 'K';
  EXPECT_EQ(Detect(zip), kArchiveZip);
}

TEST_F(DetectTest, UnreadableFileIsUnknown) {
  EXPECT_EQ(DetectArchiveType(*env_, dir_.File("missing.rep")), kArchiveUnknown);
  MakeDir(dir_.File("dir.rep"));
  EXPECT_EQ(DetectArchiveType(*env_, dir_.File("dir.rep")), kArchiveUnknown);
}

// A file the test's programs may run.
void WriteProgram(const std::string& path) {
  // A script with no commands: it can be executed and does nothing. chmod sets the mode outright,
  // whereas a mode given at creation would be narrowed by the umask.
  WriteText(path, "#!/bin/sh\n");
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

class FindOnPathTest : public ::testing::Test {
 protected:
  std::unique_ptr<Env> real_ = NewPosixEnv();
  TempDir dir_;
};

TEST_F(FindOnPathTest, FirstPathDirectoryHoldingAProgram) {
  for (const char* d : {"a", "b", "c", "d"}) MakeDir(dir_.File(d));
  MakeDir(dir_.File("a/prog"));            // a directory of that name is no program
  WriteText(dir_.File("d/prog"), "data");  // nor is a file nobody may run
  // With no execute bit set for anyone, the kernel refuses to run the file even for root, so the
  // case holds whoever runs the tests.
  ASSERT_EQ(::chmod(dir_.File("d/prog").c_str(), 0644), 0);
  WriteProgram(dir_.File("b/prog"));
  WriteProgram(dir_.File("c/prog"));
  // In order: two empty entries, a missing directory, a directory named prog, a file without
  // execute permission, then b spelled through c, then c. The search must pass over the first five
  // and stop at b, and the result shows the path with ".." and the closing slash resolved.
  PathEnv env(*real_, "::" + dir_.File("nodir") + ":" + dir_.File("a") + ":" + dir_.File("d") +
                          ":" + dir_.File("c/../b/") + ":" + dir_.File("c"));
  std::string found = FindOnPath(env, "prog");
  EXPECT_EQ(found, dir_.File("b/prog"));
  EXPECT_TRUE(ProgramFileExists(env, found));
}

TEST_F(FindOnPathTest, KeepsTheLetterCaseOnDiskAndFindsDosNamesWithoutTheirExtension) {
  MakeDir(dir_.File("bin"));
  WriteProgram(dir_.File("bin/MyArc"));
  WriteProgram(dir_.File("bin/dsz"));
  PathEnv env(*real_, dir_.File("bin"));
  EXPECT_EQ(FindOnPath(env, "MYARC"), dir_.File("bin/MyArc"));
  EXPECT_EQ(FindOnPath(env, "DSZ.COM"), dir_.File("bin/dsz"));
  EXPECT_EQ(FindOnPath(env, "dsz.exe"), dir_.File("bin/dsz"));
  // Only ".COM" and ".EXE" are dropped for the second try; with ".ZIP" the name stays whole,
  // although dsz is there.
  EXPECT_EQ(FindOnPath(env, "DSZ.ZIP"), "");
  // Dropping the extension leaves an empty name here, which must not match the directory itself.
  EXPECT_EQ(FindOnPath(env, ".EXE"), "");
}

// Uploads land in the current directory: a program planted there, or named with a directory,
// is never taken, whatever PATH holds.
TEST_F(FindOnPathTest, NeverTheCurrentDirectoryNorAGivenPath) {
  MakeDir(dir_.File("bin"));
  WriteProgram(dir_.File("zip"));
  WriteProgram(dir_.File("bin/zip"));
  // After the chdir below, "bin" and "./bin:" do lead to a directory holding a runnable zip, so
  // the empty results show that relative entries are skipped as well as empty ones.
  for (const std::string& path :
       {std::string(":."), std::string("."), std::string("bin"), std::string("./bin:")}) {
    PathEnv env(*real_, path);
    // The current directory belongs to the whole process, so the change is made in a child and the
    // other tests keep theirs. The child reports by exit code, as a failure recorded in its copy
    // of the test framework would be lost, and leaves through _exit so that inherited buffers and
    // exit handlers are not run twice.
    pid_t pid = ::fork();
    if (pid == 0) {
      // chdir comes first in the chain so that a failed change of directory fails the test;
      // otherwise the searches could come up empty for the wrong reason.
      bool ok = ::chdir(dir_.path().c_str()) == 0 && FindOnPath(env, "zip").empty() &&
                FindOnPath(env, dir_.File("zip")).empty() && FindOnPath(env, "./zip").empty() &&
                FindOnPath(env, "bin/zip").empty();
      ::_exit(ok ? 0 : 1);
    }
    // If waitpid fails, -1 stays and does not read as a normal exit, so the check below fails.
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "PATH=" << path;
  }
}

TEST_F(FindOnPathTest, FoundNowhereNamesNoProgramFile) {
  PathEnv env(*real_, dir_.path());
  std::string found = FindOnPath(env, "nosuchprogram");
  EXPECT_FALSE(ProgramFileExists(env, found));
  EXPECT_FALSE(FileExists(env, found));
  EXPECT_FALSE(ProgramFileExists(env, dir_.path()));
  ChildResult result;
  // The call itself succeeds even for an empty program path; the failure to start is told by
  // run_result, so both have to be looked at.
  ASSERT_TRUE(env.RunChild(ChildLaunch{found, {}, "", {kChildDevNull, 1, 2}, 0, {}}, &result).ok());
  EXPECT_NE(result.run_result, 0);
  EXPECT_EQ(FindOnPath(env, ""), "");
}

// The running program's directory, as the test chooses it.
class OwnDirEnv : public PathEnv {
 public:
  OwnDirEnv(Env& base, std::string path, std::string own)
      : PathEnv(base, std::move(path)), own_(std::move(own)) {}
  // The directory is expected with its closing slash, since callers append the program name
  // directly; the test passes "own/" for that reason.
  std::string ProgramDirectory() override { return own_; }

 private:
  std::string own_;
};

TEST_F(FindOnPathTest, ProtocolProgramsBesideTheRunningProgramComeFirst) {
  MakeDir(dir_.File("own"));
  MakeDir(dir_.File("bin"));
  WriteProgram(dir_.File("bin/dsz"));
  OwnDirEnv env(*real_, dir_.File("bin"), dir_.File("own/"));
  // The own directory is still empty here, so the search falls through to PATH. Once dsz is
  // written there the same Env gives the other answer, which also shows that no earlier result is
  // remembered.
  EXPECT_EQ(FindProtocolProgram(env, "DSZ.COM"), dir_.File("bin/dsz"));
  WriteProgram(dir_.File("own/dsz"));
  EXPECT_EQ(FindProtocolProgram(env, "DSZ.COM"), dir_.File("own/dsz"));
  // The name would lead to an existing program from the own directory, but a name holding a
  // directory is refused there too.
  EXPECT_EQ(FindProtocolProgram(env, "../own/dsz"), "");
  // The real host names the directory of the test program itself.
  EXPECT_TRUE(ProgramFileExists(*real_, real_->ProgramDirectory() + "common_tests"));
}

TEST_F(FindOnPathTest, TableTakesTheFirstCandidateThatExists) {
  MakeDir(dir_.File("bin"));
  // These stubs are never run: the table is filled by name alone.
  for (const char* name : {"zip", "unzip", "lhasa", "arj"}) WriteProgram(dir_.File("bin/") + name);
  PathEnv env(*real_, dir_.File("bin"));
  ArchiverTable table = BuildArchiverTable(env);

  EXPECT_EQ(table.Entry(kArchiveZip).pack.path, dir_.File("bin/zip"));
  EXPECT_EQ(table.Entry(kArchiveZip).pack.tool, ArchiverTool::kZip);
  EXPECT_EQ(table.Entry(kArchiveZip).unpack.path, dir_.File("bin/unzip"));
  // lhasa cannot pack: the LZH pack slot stays empty, its unpack slot takes it.
  EXPECT_FALSE(table.Entry(kArchiveLzh).pack.found());
  EXPECT_EQ(table.Entry(kArchiveLzh).unpack.tool, ArchiverTool::kLhasa);
  EXPECT_EQ(table.Entry(kArchiveArj).pack.path, dir_.File("bin/arj"));
  EXPECT_EQ(table.Entry(kArchiveArj).unpack.path, dir_.File("bin/arj"));
  // No arc here: the ARC slots name no program and nothing can be run for them.
  EXPECT_FALSE(table.Entry(kArchiveArc).unpack.found());
  EXPECT_EQ(table.Entry(kArchiveArc).unpack.path, "");
  EXPECT_TRUE(UnpackArgs(table.Entry(kArchiveArc).unpack, "x.rep", {"X.MSG"}, "/w/").empty());
  EXPECT_THROW(table.MutableEntry(kArchiveUnknown), std::out_of_range);
  for (int type : {0, 4, 5, 7, 8}) {  // unknown, ZOO, DWC, HYP, out of range
    EXPECT_FALSE(table.Entry(type).pack.found()) << type;
    EXPECT_FALSE(table.Entry(type).unpack.found()) << type;
  }

  WriteProgram(dir_.File("bin/lha"));
  // The table is a snapshot of the disk, so it must be built again to see lha. lha then replaces
  // lhasa in the unpack slot, because it stands earlier among the candidates.
  table = BuildArchiverTable(env);
  EXPECT_EQ(table.Entry(kArchiveLzh).pack.path, dir_.File("bin/lha"));
  EXPECT_EQ(table.Entry(kArchiveLzh).unpack.path, dir_.File("bin/lha"));
}

// Runs the host's real archivers of one type with the door's argument lists, packing in a work
// directory and unpacking into a second one.
class ArchiverRunner {
 public:
  // False when the host has no program to pack or unpack the type.
  bool Init(int type) {
    // The table is a temporary that dies at the end of this statement, so the entry is copied out
    // of it and no reference is kept.
    entry_ = BuildArchiverTable(*env_).Entry(type);
    if (!entry_.pack.found() || !entry_.unpack.found()) return false;
    MakeDir(work_);
    MakeDir(out_);
    // Takes the archivers' output so that it does not mix with the test log. O_CLOEXEC keeps this
    // descriptor itself from staying open in the programs that are run.
    null_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return true;
  }
  ~ArchiverRunner() {
    // Still -1 when Init stopped early for want of a program.
    if (null_fd_ >= 0) ::close(null_fd_);
  }

  // Checks that the program was started and ran, not how it ended. The exit code is left to the
  // caller, because an unpack with a missing member may rightly end with a non-zero one.
  ChildResult RunTool(const ArchiverProgram& program, std::vector<std::string> args,
                      const std::string& dir) {
    ChildResult result;
    EXPECT_TRUE(
        env_->RunChild(
                ChildLaunch{
                    program.path, std::move(args), dir, {kChildDevNull, null_fd_, null_fd_}, 0, {}},
                &result)
            .ok());
    EXPECT_EQ(result.run_result, 0);
    return result;
  }

  // Packs the named files of the work directory into BBSID.QWK there.
  void Pack(const std::vector<std::string>& files) {
    // A failed check here ends Pack but not the test, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ChildResult r = RunTool(entry_.pack, PackArgs(entry_.pack, "BBSID.QWK", files), work_);
    ASSERT_EQ(r.exit_code, 0);
  }

  // The archive is given by its full path because the child runs in out_, where the packet is not.
  // The exit code is returned unchecked.
  ChildResult Unpack(const std::string& member) {
    return RunTool(entry_.unpack, UnpackArgs(entry_.unpack, work_ + "BBSID.QWK", {member}, out_),
                   out_);
  }

  std::unique_ptr<Env> env_ = NewPosixEnv();
  // Must stay declared before work_ and out_: members are initialised in this order, and those two
  // call dir_.File.
  TempDir dir_;
  ArchiverEntry entry_;
  std::string work_ = dir_.File("work/");
  std::string out_ = dir_.File("out/");
  int null_fd_ = -1;
};

class RealArchiverTest : public ::testing::TestWithParam<int>, public ArchiverRunner {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so the tests may take both programs and
  // both directories as given.
  void SetUp() override {
    if (!Init(GetParam())) GTEST_SKIP() << "no archiver for type " << GetParam() << " here";
  }
};

TEST_P(RealArchiverTest, PackMovesTheFilesAndUnpackTakesOneMember) {
  WriteText(work_ + "MESSAGES.DAT", std::string(3000, 'm'));
  WriteText(work_ + "CONTROL.DAT", "control\r\n");
  WriteText(work_ + "DOOR.ID", "DOOR = Jolto\r\n");
  ASSERT_NO_FATAL_FAILURE(Pack({"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID"}));
  // The packet is all that remains, so the packer has removed its inputs and left no temporary
  // file behind.
  EXPECT_EQ(Names(*env_, work_), std::vector<std::string>{"BBSID.QWK"});
  EXPECT_EQ(DetectArchiveType(*env_, work_ + "BBSID.QWK"), GetParam());

  EXPECT_EQ(Unpack("DOOR.ID").exit_code, 0);
  std::string member = FindExtractedMember(*env_, out_, "DOOR.ID");
  ASSERT_FALSE(member.empty());
  EXPECT_EQ(ReadText(member), "DOOR = Jolto\r\n");
  EXPECT_EQ(Names(*env_, out_), std::vector<std::string>{"DOOR.ID"});
}

TEST_P(RealArchiverTest, SeveralMembersInOneRunThoughOneIsMissing) {
  WriteText(work_ + "00000.MSG", "first");
  WriteText(work_ + "00001.MSG", "second");
  WriteText(work_ + "OTHER.TXT", "not asked for");
  ASSERT_NO_FATAL_FAILURE(Pack({"00000.MSG", "00001.MSG", "OTHER.TXT"}));
  // The members are asked for out of their stored order, with a missing one in the middle, which
  // must not stop the one after it. The exit code is not checked, as the tools differ on it.
  RunTool(
      entry_.unpack,
      UnpackArgs(entry_.unpack, work_ + "BBSID.QWK", {"00001.MSG", "00009.MSG", "00000.MSG"}, out_),
      out_);
  EXPECT_EQ(ReadText(FindExtractedMember(*env_, out_, "00000.MSG")), "first");
  EXPECT_EQ(ReadText(FindExtractedMember(*env_, out_, "00001.MSG")), "second");
  EXPECT_EQ(Names(*env_, out_), (std::vector<std::string>{"00000.MSG", "00001.MSG"}));
}

TEST_P(RealArchiverTest, MissingMemberIsAFailedUnpack) {
  WriteText(work_ + "CONTROL.DAT", "control\r\n");
  ASSERT_NO_FATAL_FAILURE(Pack({"CONTROL.DAT"}));
  ChildResult r = Unpack("BBSID.MSG");
  // The LHA programs exit 0 all the same; the member's absence is what counts.
  if (entry_.unpack.tool != ArchiverTool::kLha && entry_.unpack.tool != ArchiverTool::kLhasa) {
    EXPECT_NE(r.exit_code, 0);
  }
  EXPECT_EQ(FindExtractedMember(*env_, out_, "BBSID.MSG"), "");
}

TEST_P(RealArchiverTest, LowerCaseMemberOfAReplyPacket) {
  WriteText(work_ + "bbsid.msg", "reply");
  ASSERT_NO_FATAL_FAILURE(Pack({"bbsid.msg"}));
  Unpack("BBSID.MSG");
  bool matches_any_case =
      entry_.unpack.tool != ArchiverTool::kArc && entry_.unpack.tool != ArchiverTool::kArj;
  // Checked in both directions: the zip and LHA programs must deliver the member, while arc and
  // arj must leave nothing that counts as one.
  EXPECT_EQ(!FindExtractedMember(*env_, out_, "BBSID.MSG").empty(), matches_any_case);
}

TEST_P(RealArchiverTest, StoredDirectoriesStayInsideTheWorkDirectory) {
  // A reply packet whose member names climb out, or name an absolute path.
  std::string outside = dir_.File("BBSID.MSG");
  std::string absolute = dir_.File("ABS.MSG");
  // Seen from out_, "../BBSID.MSG" is exactly the file outside, and the absolute name lies in the
  // same temporary directory. An escape by either way would therefore show up there and still be
  // removed with dir_.
  std::vector<Member> members = {{"../BBSID.MSG", "up"}, {absolute, "abs"}};
  switch (GetParam()) {
    case kArchiveZip:
      WriteBytes(work_ + "BBSID.QWK", CraftZip(members));
      break;
    case kArchiveArc:
      WriteBytes(work_ + "BBSID.QWK", CraftArc(members));
      break;
    case kArchiveLzh:
      // The LHA program itself stores "../" when told to.
      MakeDir(work_ + "sub");
      // The packer runs in the directory sub, from where "../BBSID.MSG" names this file, so the
      // stored name keeps its "../". This archive has no absolute member, so asking for one is a
      // plain miss.
      WriteText(work_ + "BBSID.MSG", "up");
      ASSERT_EQ(RunTool(entry_.pack, {"a", work_ + "BBSID.QWK", "../BBSID.MSG"}, work_ + "sub/")
                    .exit_code,
                0);
      ::unlink((work_ + "BBSID.MSG").c_str());
      ::rmdir((work_ + "sub").c_str());
      break;
    default:
      GTEST_SKIP() << "arj drops directory names when it adds files";
  }
  for (const std::string& member :
       {std::string("BBSID.MSG"), std::string("../BBSID.MSG"), absolute, std::string("ABS.MSG")}) {
    // Members are asked for both by stored name and by bare name. out_ is not emptied between
    // rounds, and the exit code is ignored because refusing such a member is a good outcome too.
    Unpack(member);
    EXPECT_FALSE(FileExists(*env_, outside)) << member;
    EXPECT_FALSE(FileExists(*env_, absolute)) << member;
    for (const std::string& name : Names(*env_, out_)) {
      EXPECT_TRUE(EqualsIgnoreCase(name, "BBSID.MSG") || EqualsIgnoreCase(name, "ABS.MSG")) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HostPrograms, RealArchiverTest,
                         ::testing::Values(kArchiveLzh, kArchiveZip, kArchiveArc, kArchiveArj),
                         [](const ::testing::TestParamInfo<int>& param) {
                           // gtest allows letters, digits and underscores in these names, so the
                           // dot goes: ".LZH" becomes "LZH".
                           return ArchiveExtension(param.param).substr(1);
                         });

class UnzipTest : public ::testing::Test, public ArchiverRunner {
 protected:
  void SetUp() override {
    if (!Init(kArchiveZip)) GTEST_SKIP() << "no zip and unzip here";
  }
};

// unzip restores a symlink member as a symlink, which may point anywhere.
TEST_F(UnzipTest, SymlinkMemberIsNoExtractedFile) {
  WriteText(dir_.File("secret"), "secret");
  ASSERT_EQ(::symlink(dir_.File("secret").c_str(), (work_ + "BBSID.MSG").c_str()), 0);
  // PackArgs is not used here because the case needs -y, which stores the link itself instead of
  // the contents of its target.
  ASSERT_EQ(RunTool(entry_.pack, {"-y", "-j", "BBSID.QWK", "BBSID.MSG"}, work_).exit_code, 0);
  Unpack("BBSID.MSG");
  // The link has the right name and leads to a readable file, so a check that followed links would
  // accept it and hand out the contents of a file outside out_.
  EXPECT_EQ(FindExtractedMember(*env_, out_, "BBSID.MSG"), "");
}

}  // namespace
}  // namespace jolto
