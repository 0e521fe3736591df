// Reading the Blue Wave reply packet.
#include "door/reply/bluewave/bluewave_reply.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/area_tags.h"
#include "common/fatal_error.h"
#include "common/host/dos_path.h"
#include "common/text.h"
#include "door/reply/bluewave/offline_config.h"
#include "door/reply/bluewave/upl_records.h"
#include "door/reply/control_message.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;
// The records told of line by line; the rest are counted.
constexpr size_t kMaxRecordsTold = 10;
// Texts taken out of the packet in one run of the unpacker.
constexpr size_t kTextBatch = 50;
// A reply's text may be as long as the longest a QWK reply carries (32,766 blocks of 128).
constexpr uint64_t kMaxTextBytes = uint64_t{32766} * 128;
// An offline configuration names at most the 200 areas, in a few lines each.
constexpr uint64_t kMaxConfigBytes = 64 * 1024;
constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxLine = 255;

enum Member : size_t { kUpl, kUpi, kNet, kOlc, kPdq, kMemberCount };
constexpr std::array<const char*, kMemberCount> kExtensions = {".UPL", ".UPI", ".NET", ".OLC",
                                                               ".PDQ"};

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("_$~#%&-").find(c) != std::string_view::npos;
}

// A bare DOS name: 1 to 8 characters, then a dot and up to 3 more. Nothing else is asked of an
// unpacker: no path, no wildcard, no leading '-' an archiver would take for an option, no '@'
// or '!' one would take for a list of names.
bool IsMemberName(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (base < 1 || base > 8 || ext > 3 || name[0] == '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i != dot && !IsNameChar(name[i])) return false;
  }
  return true;
}

// How the caller is told which reply a line is about.
std::string ReplyLabel(const std::string& subject, const std::string& to) {
  return subject.empty() ? "Reply to " + to : "Reply \"" + subject + "\"";
}

// One file of reply records.
struct RecordFile {
  Member kind = kUpl;
  std::string name;
  std::unique_ptr<File> file;
  uint64_t first = 0;        // where record 0 starts
  uint64_t record_size = 0;  // from one record to the next
  uint64_t count = 0;
  uint64_t next = 0;
};

// A reply as the records give it, checked.
struct Entry {
  RepHeader header;
  std::string text_name;
  std::string text_path;
  // Told before the reply is read.
  std::vector<std::string> notes;
  // Not imported.
  bool refused = false;
};

class BlueWaveReply : public ReplyPacket {
 public:
  BlueWaveReply(const ReplyInput& in, std::vector<std::string> paths, MemberExtractor extract)
      : in_(in),
        paths_(std::move(paths)),
        extract_(std::move(extract)),
        tags_(in.config, in.areas),
        id_(in.config.BbsId) {}

  void ReaderChanges(ControlMessages& control) override;
  bool Next() override;
  const RepHeader& Header() const override { return current_ ? current_->header : none_; }
  // A record that cannot be imported is told and passed over by Next.
  bool Damaged() const override { return false; }
  // A reply's fields are whole in its record: its text carries none.
  void ReadLines(EntryText text, const CharHandler& convert, const LineConsumer& consumer,
                 const FieldsConsumer&) override;
  // The text needs no passing over: it is a file of its own.
  void Skip(EntryText) override {}
  void Close() override;

 private:
  const std::string& Path(Member m) const { return paths_.at(m); }
  std::string Name(Member m) const { return id_ + kExtensions[m]; }
  void Tell(const std::string& line) {
    in_.progress.Line(line);
    in_.progress.Pause(kAnswerPauseMs);
  }
  // The lines about one record. A hostile packet holds thousands of such records: past the first
  // few they are only counted, and the lines of one batch share one pause.
  void TellNotes(const Entry& e);
  void EndBatchNotes();
  std::optional<std::vector<uint8_t>> ReadConfig(Member m);
  void ApplyAreas(ControlMessages& control, const std::vector<std::string>& tags);
  void OpenRecords();
  void AddRecordFile(Member kind, uint64_t header_size, uint64_t record_size);
  BwReply ReadRecord(RecordFile& source);
  Entry Check(const BwReply& reply) const;
  bool LoadBatch();
  void RemoveTexts();

  const ReplyInput& in_;
  const std::vector<std::string> paths_;
  const MemberExtractor extract_;
  const AreaTags tags_;
  const std::string& id_;
  bool opened_ = false;
  std::vector<RecordFile> sources_;
  size_t source_ = 0;
  std::vector<Entry> batch_;
  size_t next_entry_ = 0;
  const Entry* current_ = nullptr;
  const RepHeader none_;
  size_t records_told_ = 0;
  size_t records_held_back_ = 0;
  bool batch_told_ = false;
};

void BlueWaveReply::TellNotes(const Entry& e) {
  if (e.notes.empty()) return;
  if (records_told_ == kMaxRecordsTold) {
    ++records_held_back_;
    return;
  }
  for (const std::string& note : e.notes) in_.progress.Line(note);
  ++records_told_;
  batch_told_ = true;
}

void BlueWaveReply::EndBatchNotes() {
  if (batch_told_) in_.progress.Pause(kAnswerPauseMs);
  batch_told_ = false;
}

std::optional<std::vector<uint8_t>> BlueWaveReply::ReadConfig(Member m) {
  DirEntry entry;
  if (Path(m).empty() || !in_.host.env.Stat(Path(m), &entry).ok()) return std::nullopt;
  if (entry.size > kMaxConfigBytes) {
    Tell(Name(m) + " is larger than an offline configuration can be: no area is changed");
    return std::nullopt;
  }
  std::unique_ptr<File> file;
  CheckIo(in_.host.env.Open(Path(m), OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting " + Name(m));
  std::vector<uint8_t> bytes(static_cast<size_t>(entry.size));
  CheckIo(file->ReadExact(bytes.data(), bytes.size()), "Error reading " + Name(m));
  IgnoreStatus(file->Close(), "the file was only read");
  return bytes;
}

void BlueWaveReply::ReaderChanges(ControlMessages& control) {
  // The binary form counts only from a reader that wrote no text form.
  std::optional<std::vector<std::string>> tags;
  if (std::optional<std::vector<uint8_t>> olc = ReadConfig(kOlc)) {
    tags = OlcAreaTags(std::string_view(reinterpret_cast<const char*>(olc->data()), olc->size()),
                       in_.user.ScanAllAreas());
  } else if (Path(kOlc).empty()) {
    if (std::optional<std::vector<uint8_t>> pdq = ReadConfig(kPdq)) tags = PdqAreaTags(*pdq);
  }
  if (tags) ApplyAreas(control, *tags);
}

// The reader lists the areas the caller takes: each area he may read is added or dropped to
// match, as the ADD and DROP commands would, and told only where it changes.
void BlueWaveReply::ApplyAreas(ControlMessages& control, const std::vector<std::string>& tags) {
  PerArea<bool> listed;
  size_t unknown = 0;
  for (const std::string& tag : tags) {
    const int area = tags_.AreaOf(tag);
    if (area == 0) {
      ++unknown;
    } else {
      listed[area] = true;
    }
  }
  if (unknown > 0) {
    Tell("Offline configuration: " + NumberText(static_cast<int32_t>(unknown)) +
         (unknown == 1 ? " area tag names" : " area tags name") + " no area here");
  }
  for (int area = 1; area <= PerArea<bool>::kAreas; ++area) {
    if (!in_.area_available[area]) continue;
    const bool active = in_.user.ActiveAreas.Contains(area);
    if (listed[area] && !active) control.ReaderAdds(area);
    if (!listed[area] && active) control.ReaderDrops(area);
  }
}

void BlueWaveReply::AddRecordFile(Member kind, uint64_t header_size, uint64_t record_size) {
  RecordFile s;
  s.kind = kind;
  s.name = Name(kind);
  CheckIo(in_.host.env.Open(Path(kind), OpenMode::kRead, ShareMode::kDenyNone, &s.file),
          "Error resetting " + s.name);
  uint64_t size = 0;
  CheckIo(s.file->Size(&size), "Error reading " + s.name);
  if (size == 0) {
    Tell(s.name + " is empty: it holds no replies");
    return;
  }
  if (kind == kUpl && size >= kUplHeaderSize) {
    std::array<uint8_t, kUplHeaderSize> header;
    CheckIo(s.file->ReadExact(header.data(), header.size()), "Error reading " + s.name);
    const UplLayout layout = DecodeUplLayout(header.data());
    header_size = layout.header_size;
    record_size = layout.record_size;
  }
  if (size < header_size) {
    Tell(s.name + " is cut short in its header: it holds no replies");
    return;
  }
  s.first = header_size;
  s.record_size = record_size;
  s.count = (size - header_size) / record_size;
  if ((size - header_size) % record_size != 0) {
    Tell(s.name + " ends in part of a reply record, which is left out");
  }
  sources_.push_back(std::move(s));
}

void BlueWaveReply::OpenRecords() {
  opened_ = true;
  // The records of older readers count only from a reader that wrote none of the new kind.
  if (!Path(kUpl).empty()) {
    AddRecordFile(kUpl, kUplHeaderSize, kUplRecordSize);
    return;
  }
  if (!Path(kUpi).empty()) AddRecordFile(kUpi, kUpiHeaderSize, kUpiRecordSize);
  if (!Path(kNet).empty()) AddRecordFile(kNet, 0, kNetRecordSize);
}

BwReply BlueWaveReply::ReadRecord(RecordFile& s) {
  std::array<uint8_t, kUplRecordSize> record;
  const size_t known = s.kind == kUpl   ? kUplRecordSize
                       : s.kind == kUpi ? kUpiRecordSize
                                        : kNetRecordSize;
  CheckIo(s.file->Seek(s.first + s.next * s.record_size), "Error seeking in " + s.name);
  CheckIo(s.file->ReadExact(record.data(), known), "Error reading " + s.name);
  ++s.next;
  switch (s.kind) {
    case kUpi:
      return DecodeUpiRecord(record.data());
    case kNet:
      return DecodeNetRecord(record.data());
    default:
      return DecodeUplRecord(record.data());
  }
}

Entry BlueWaveReply::Check(const BwReply& r) const {
  Entry e;
  const std::string what = ReplyLabel(r.subject, r.to);
  RepHeader& h = e.header;
  h.RepPrivate = r.is_private;
  const int area = tags_.AreaOf(r.area_tag);
  // An area no number names: the poster moves the reply to the default area, with its reason.
  h.RepArea = area != 0 ? static_cast<int16_t>(area) : int16_t{-1};
  if (area == 0) e.notes.push_back(what + ": area tag " + r.area_tag + " names no area here");
  const LocalTime t = in_.host.env.LocalTimeAt(r.written);
  h.RepDate = TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year % 100);
  h.RepTime = TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
  h.RepToName = r.to;
  h.RepFromName = r.from;
  h.RepSubject = r.subject;
  h.RepReplyTo = r.reply_to;
  h.RepNetmailTo = r.netmail_to;
  if (r.attached) e.notes.push_back(what + ": attached files are not taken (" + *r.attached + ")");

  e.text_name = r.text_file;
  // The packet's own files are no reply's text, the packet itself least of all.
  bool reserved = EqualsIgnoreCase(r.text_file, BlueWaveReplyName(in_.config));
  for (size_t m = 0; m < kMemberCount; ++m) {
    reserved = reserved || EqualsIgnoreCase(r.text_file, Name(static_cast<Member>(m)));
  }
  if (!IsMemberName(r.text_file) || reserved) {
    e.refused = true;
    e.notes.push_back(what + ": its text file name is refused (" + r.text_file + ")");
  }
  return e;
}

void BlueWaveReply::RemoveTexts() {
  for (const Entry& e : batch_) {
    if (!e.text_path.empty()) {
      IgnoreStatus(in_.host.env.RemoveFile(e.text_path), "two replies may share one text");
    }
  }
  batch_.clear();
  next_entry_ = 0;
}

bool BlueWaveReply::LoadBatch() {
  EndBatchNotes();
  RemoveTexts();
  while (batch_.size() < kTextBatch && source_ < sources_.size()) {
    RecordFile& s = sources_[source_];
    if (s.next == s.count) {
      IgnoreStatus(s.file->Close(), "the file was only read");
      s.file.reset();
      ++source_;
      continue;
    }
    const BwReply reply = ReadRecord(s);
    if (!reply.inactive) batch_.push_back(Check(reply));
  }
  if (batch_.empty()) return false;

  std::vector<std::string> names;
  for (const Entry& e : batch_) {
    if (!e.refused) names.push_back(e.text_name);
  }
  const std::vector<std::string> paths = names.empty() ? names : extract_(names);
  size_t k = 0;
  for (Entry& e : batch_) {
    if (e.refused) continue;
    const std::string& path = paths.at(k++);
    DirEntry found;
    const std::string what = ReplyLabel(e.header.RepSubject, e.header.RepToName);
    if (path.empty() || !in_.host.env.Stat(path, &found).ok()) {
      e.refused = true;
      e.notes.push_back(what + ": its text " + e.text_name + " is not in the packet");
    } else if (found.size > kMaxTextBytes) {
      e.refused = true;
      e.notes.push_back(what + ": its text is longer than a reply may be");
    }
    e.text_path = path;
  }
  return true;
}

bool BlueWaveReply::Next() {
  if (!opened_) OpenRecords();
  current_ = nullptr;
  for (;;) {
    if (next_entry_ == batch_.size() && !LoadBatch()) {
      if (records_held_back_ > 0) {
        in_.progress.Line(NumberText(static_cast<int32_t>(records_held_back_)) +
                          (records_held_back_ == 1 ? " more reply record" : " more reply records") +
                          " not taken as written");
        in_.progress.Pause(kAnswerPauseMs);
        records_held_back_ = 0;
      }
      return false;
    }
    const Entry& e = batch_[next_entry_++];
    TellNotes(e);
    if (e.refused) continue;
    current_ = &e;
    return true;
  }
}

void BlueWaveReply::ReadLines(EntryText, const CharHandler& convert, const LineConsumer& consumer,
                              const FieldsConsumer&) {
  if (current_ == nullptr) return;
  std::unique_ptr<File> file;
  CheckIo(in_.host.env.Open(current_->text_path, OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting " + current_->text_name);
  std::string line;
  line.reserve(kMaxLine);
  bool after_cr = false;
  std::array<uint8_t, kReadChunk> chunk;
  for (;;) {
    size_t got = 0;
    CheckIo(file->Read(chunk.data(), chunk.size(), &got), "Error reading " + current_->text_name);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const uint8_t c = chunk[i];
      // Lines end with CR, CR LF or LF alike; a soft return and a zero byte carry nothing.
      const bool lf_of_cr = c == '\n' && after_cr;
      after_cr = c == '\r';
      if (lf_of_cr || c == 0x8D || c == 0) continue;
      if (c == '\r' || c == '\n') {
        consumer(line);
        line.clear();
        continue;
      }
      line.push_back(static_cast<char>(convert ? convert(c) : c));
      if (line.size() == kMaxLine) {
        consumer(line);
        line.clear();
      }
    }
  }
  IgnoreStatus(file->Close(), "the file was only read");
  // The last line needs no end of its own; blanks after the last line end are none.
  line = TrimTrailing(line, ' ');
  if (!line.empty()) consumer(line);
}

void BlueWaveReply::Close() {
  for (RecordFile& s : sources_) {
    if (s.file) IgnoreStatus(s.file->Close(), "the file was only read");
  }
  sources_.clear();
  RemoveTexts();
  for (size_t m = 0; m < kMemberCount; ++m) {
    const Member member = static_cast<Member>(m);
    if (!Path(member).empty()) {
      CheckIo(in_.host.env.RemoveFile(Path(member)), "Error erasing " + Name(member));
    }
  }
}

}  // namespace

std::string BlueWaveReplyName(const ConfigRecord& config) {
  return config.BbsId + ".NEW";
}

std::vector<std::string> BlueWaveReplyMembers(const ConfigRecord& config) {
  std::vector<std::string> members;
  for (const char* ext : kExtensions) members.push_back(config.BbsId + ext);
  return members;
}

std::unique_ptr<ReplyPacket> OpenBlueWaveReply(const ReplyInput& in,
                                               const std::vector<std::string>& paths,
                                               const MemberExtractor& extract) {
  std::vector<std::string> all = paths;
  all.resize(kMemberCount);
  return std::make_unique<BlueWaveReply>(in, std::move(all), extract);
}

}  // namespace jolto
