// Building the new-files list from Files.Ra, the area directories and their description lists.
#include "door/packet/new_files.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/files_area.h"
#include "common/line_reader.h"
#include "common/text.h"
#include "door/packet/text_file_writer.h"

namespace jolto {
namespace {

// Writes a text list of the files dated on or after the day of the caller's last call, area by
// area. BuildNewFilesList decides whether a list is wanted, creates the output, reads the area
// records and hands the areas open to the caller to one FileAreaLister. The lister collects the
// new files of an area's directory, then goes through the area's description list and writes the
// entries that name one of them, so a file must be in both to appear. Both write to the same
// output, which is closed after the last area.
constexpr size_t kMaxNewFiles = 400;
constexpr size_t kNameWidth = 12;
constexpr size_t kMaxDescription = 240;
constexpr size_t kLineWidth = 78;
// Matches the columns FileLine puts before the description: 13 for the name, 10 for the size and 1
// blank leave 8 for the date.
constexpr size_t kContinuationIndent = 32;

struct NewFile {
  std::string Name;  // upper case, as a DOS directory search gives it
  uint32_t DateTime = 0;
  uint32_t Size = 0;
};

// Two characters from pos as a number; anything but digits counts as 0.
int DatePart(const std::string& text, size_t pos) {
  if (pos + 2 > text.size()) return 0;
  int n = 0;
  for (size_t i = pos; i < pos + 2; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// 99,999,999 fills the ten columns exactly; 100,000,000 takes eleven and moves the description one
// column to the right.
std::string FileLine(const NewFile& file, const std::string& description) {
  // The size is padded, never cut: a cut would show a wrong size for files of 100 MB and more.
  std::string size = NumberWithCommas(file.Size);
  if (size.size() < 10) size = PadLeft(size, ' ', 10);
  return PadRight(file.Name, ' ', 13) + DateText(file.DateTime) + size + " " + description;
}

// Keeps references to the input and the open output, so both must outlive it.
class FileAreaLister {
 public:
  FileAreaLister(const NewFilesInput& in, TextFileWriter& out, uint32_t since,
                 std::string file_list_dir)
      : in_(in), out_(out), since_(since), file_list_dir_(std::move(file_list_dir)) {}

  void ListFileArea(int n, const FileAreaRecord& area) {
    in_.progress.Spin();
    std::string dir = AddBackslash(area.FileDir);
    std::string list;
    // Without the check for an empty directory, "Files.5" would be looked for in the current
    // directory. A numbered list takes precedence over the Files.Bbs beside the files.
    if (!file_list_dir_.empty() &&
        FileExists(in_.host.env, file_list_dir_ + "Files." + NumberText(n))) {
      list = file_list_dir_ + "Files." + NumberText(n);
    } else {
      list = dir + "Files.Bbs";
    }
    // Comes before the directory scan, so a missing list is reported even for an area without new
    // files.
    if (!FileExists(in_.host.env, list)) {
      in_.progress.Line("");
      in_.progress.Line("Missing Files.Bbs in " + area.AreaName);
      return;
    }
    std::vector<NewFile> table = NewFilesIn(dir);
    if (table.empty()) return;

    LineReader reader(in_.host);
    if (!reader.Open(list)) {
      in_.progress.Line("Error opening " + list);
      return;
    }
    // The area's name waits for the first matching entry; an area whose list names none of its new
    // files leaves no bare heading.
    bool header_written = false;
    for (;;) {
      std::string line = reader.ReadLine();
      if (!reader.LineRead()) break;
      // Cut to the same width and case as the names in the table, otherwise longer names could not
      // match.
      std::string key = UpperCase(ExtractWord(line, 1)).substr(0, kNameWidth);
      auto match =
          std::find_if(table.begin(), table.end(), [&](const NewFile& f) { return f.Name == key; });
      // Skips entries for older files and lines whose first word is no file name. Matches stay in
      // the table, so a file listed twice is written twice.
      if (match == table.end()) continue;
      if (!header_written) {
        header_written = true;
        Write("");
        Write(area.AreaName);
      }
      std::string description = TrimLeading(line.substr(std::min(key.size(), line.size())), ' ')
                                    .substr(0, kMaxDescription);
      WriteWrapped(FileLine(*match, description));
    }
    reader.Close();
  }

 private:
  std::vector<NewFile> NewFilesIn(const std::string& dir) {
    std::vector<NewFile> table;
    std::vector<DirEntry> entries;
    // A directory that cannot be listed counts as one without new files.
    if (!in_.host.env.ListDir(dir, "*.*", &entries).ok()) return table;
    for (const DirEntry& e : entries) {
      // Counts only the files kept, so older files and directories do not use up the limit; past
      // 400, directory order decides which are left out.
      if (table.size() >= kMaxNewFiles) break;
      // In a packed DOS time the date sits above the time of day, so comparing the numbers
      // compares the moments. A file of exactly midnight is kept.
      if (e.is_dir || e.dos_time < since_) continue;
      // A plain cast would wrap: 5,368,709,120 bytes would show as 1,073,741,824. The limit shows
      // 4,294,967,295 instead.
      uint64_t size = std::min<uint64_t>(e.size, std::numeric_limits<uint32_t>::max());
      table.push_back(
          {UpperCase(e.name).substr(0, kNameWidth), e.dos_time, static_cast<uint32_t>(size)});
    }
    return table;
  }

  void WriteWrapped(std::string line) {
    for (;;) {
      Wrapped parts = WrapAt(line, kLineWidth);
      Write(parts.first);
      if (parts.rest.empty()) return;
      // The indent goes in before the next wrap and so counts toward the 78 columns, leaving 46
      // for text.
      line = std::string(kContinuationIndent, ' ') + parts.rest;
    }
  }

  void Write(const std::string& line) {
    CheckIo(out_.WriteLine(line), "Error writing NewFiles.Dat");
  }

  const NewFilesInput& in_;
  TextFileWriter& out_;
  uint32_t since_;
  std::string file_list_dir_;
};

std::vector<FileAreaRecord> ReadFilesRa(Host& host, const std::string& path) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &file)) {
    FatalError("Error resetting Files.Ra");
  }
  std::vector<uint8_t> bytes(kMaxFileAreas * kFileAreaRecordSize);
  size_t held = 0;
  // A read may return less than asked, so it goes on until the buffer is full or the file ends.
  // Anything beyond kMaxFileAreas records is not read.
  while (held < bytes.size()) {
    size_t got = 0;
    CheckIo(file->Read(bytes.data() + held, bytes.size() - held, &got), "Error reading Files.Ra");
    if (got == 0) break;
    held += got;
  }
  // Cuts off the unread zero bytes, which would otherwise be decoded as records.
  bytes.resize(held);
  CheckIo(file->Close(), "Error closing Files.Ra");
  return DecodeFileAreas(bytes);
}

}  // namespace

// "01-15-95" gives 15 January 1995, "01-15-05" the same day of 2005. Parts that cannot be read
// become 0, so an empty date yields year 2000 with month and day 0.
uint32_t NewFilesSince(const std::string& last_date) {
  int yy = DatePart(last_date, 6);
  LocalTime t;
  t.year = yy >= 80 ? 1900 + yy : 2000 + yy;
  t.month = DatePart(last_date, 0);
  t.day = DatePart(last_date, 3);
  return PackDosDateTime(t);
}

void BuildNewFilesList(const NewFilesInput& in) {
  ChoiceMode mode = in.config.NewFilesMode;
  if (mode != ChoiceMode::kYes && !(mode == ChoiceMode::kAsk && in.user.WantNewFiles)) return;
  in.progress.Line("Creating New Files List");
  in.progress.Line("");

  TextFileWriter out;
  CheckIo(out.Create(in.host.env, in.work_dir + "NEWFILES.DAT"), "Error opening NewFiles.Dat");
  if (!out.WriteLine("New Files from " + in.config.BbsId).ok()) {
    in.host.notice.LocalNotice("Error writing to NewFiles.Dat");
  }
  const RaUser& caller = in.caller;
  std::string file_list_dir = AddBackslash(in.bbs.Config.FileListDir);
  std::vector<FileAreaRecord> areas = ReadFilesRa(in.host, in.bbs.FilesRaDir + "Files.Ra");

  FileAreaLister lister(in, out, NewFilesSince(caller.LastDate), file_list_dir);
  for (size_t k = 0; k < areas.size(); ++k) {
    const FileAreaRecord& area = areas[k];
    if (!MeetsAccess(caller.SecurityLevel, caller.AccessFlags, area.Security, area.Flags) ||
        area.FileDir.empty() || area.AreaName.empty()) {
      continue;
    }
    // The number is the record's place in Files.Ra counted from 1. Skipped records count too, or
    // the "Files.N" names would no longer fit their areas.
    lister.ListFileArea(static_cast<int>(k + 1), area);
  }
  CheckIo(out.Close(), "Error closing NewFiles.Dat");

  // Light cyan again, on a line of its own where the terminal takes colours.
  in.progress.Colours(11, 0);
  if (in.ansi) in.progress.Line("");
  in.progress.Line("");
}

}  // namespace jolto
