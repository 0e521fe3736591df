// Reading the HEADERS.DAT of a reply packet.
#include "door/reply/qwk/rep_headers_dat.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/qwk/headers_format.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;
// What is told of one file line by line; the rest is counted.
constexpr size_t kMaxTold = 10;
// Sixteen hexadecimal digits fill 64 bits exactly, so a name within this length cannot overflow
// the offset. Leading zeros count towards the length.
constexpr size_t kMaxOffsetDigits = 16;

// Keys are compared without regard to letter case.
bool IsKey(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (UpperChar(key[i]) != UpperChar(name[i])) return false;
  }
  return true;
}

}  // namespace

// The whole name must be digits. from_chars takes no prefix and no sign, and the check of end
// refuses what is left over: "0x80" parses as 0, stops at the x and is refused.
std::optional<uint64_t> SectionOffset(std::string_view name) {
  if (name.empty() || name.size() > kMaxOffsetDigits) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, 16);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

RepHeadersDat::RepHeadersDat(Env& env, const std::string& path, Progress& progress)
    : progress_(progress) {
  std::unique_ptr<File> file;
  CheckIo(env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting Headers.Dat");
  uint64_t size = 0;
  CheckIo(file->Size(&size), "Error reading Headers.Dat");
  // The size is checked before the buffer is allocated, which bounds the memory a packet can
  // claim. A file of exactly the limit is still read.
  if (size > kMaxRepHeadersBytes) {
    IgnoreStatus(file->Close(), "the file was only looked at");
    Tell("HEADERS.DAT ignored: larger than 1 MB");
  } else {
    std::string text(static_cast<size_t>(size), '\0');
    CheckIo(file->ReadExact(text.data(), text.size()), "Error reading Headers.Dat");
    IgnoreStatus(file->Close(), "the file was only read");
    Parse(text);
  }
  if (told_ > 0) progress_.Pause(kAnswerPauseMs);
}

// The count runs on from the constructor through the import to Finish, so the limit holds for the
// whole packet, not for each stage.
void RepHeadersDat::Tell(const std::string& what) {
  if (told_ < kMaxTold) {
    progress_.Line(what);
    ++told_;
  } else {
    ++held_back_;
  }
}

void RepHeadersDat::TellLine(size_t number, std::string_view why) {
  Tell("HEADERS.DAT line " + std::to_string(number) + " ignored: " + std::string(why));
}

void RepHeadersDat::Parse(std::string_view text) {
  Section* section = nullptr;
  bool begun = false;
  size_t number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    ParseLine(text.substr(pos, end - pos), ++number, &section, &begun);
    // CR LF, LF or CR alone: the writers' systems differ.
    pos = end;
    // CR is tested before LF so that a CR LF pair ends one line. Taken as two ends, it would add
    // an empty line and throw off the numbers told to the caller.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

void RepHeadersDat::ParseLine(std::string_view line, size_t number, Section** section,
                              bool* begun) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    *begun = true;
    *section = nullptr;
    // A lone "[" is its own last character and fails the test for ']', so size() - 2 cannot wrap
    // below zero. The section was cleared first, so the lines under a refused name do not fall to
    // the section before it.
    const std::optional<uint64_t> offset =
        line.back() == ']' ? SectionOffset(line.substr(1, line.size() - 2)) : std::nullopt;
    if (!offset) return TellLine(number, "not a section name");
    // Sections are keyed by value, so [80] and [0080] are the same one. Map nodes stay in place as
    // others are added, which keeps *section and the pointers from Take valid.
    auto [it, added] = sections_.try_emplace(*offset);
    if (!added) return TellLine(number, "section [" + SectionName(*offset) + "] given twice");
    *section = &it->second;
    return;
  }
  if (!*begun) return TellLine(number, "outside any section");
  if (*section == nullptr) return;  // the lines of a section that is ignored
  // The cast matters where char is signed: letters from 0x80 up would be negative and pass for
  // control characters.
  if (std::any_of(line.begin(), line.end(),
                  [](char c) { return static_cast<uint8_t>(c) < 0x20 && c != '\t'; })) {
    return TellLine(number, "a control character");
  }
  // The key ends at the first separator of either kind.
  const size_t separator = line.find_first_of(":=");
  if (separator == std::string_view::npos) return TellLine(number, "no key and value");
  const std::string_view key = TrimBlanks(line.substr(0, separator));
  const std::string_view value = TrimBlanks(line.substr(separator + 1));
  if (key.empty()) return TellLine(number, "no key");
  if (key.size() > kMaxHeadersValue || value.size() > kMaxHeadersValue) {
    return TellLine(number, "longer than the format allows");
  }
  RepHeadersSection& fields = (*section)->fields;
  // A key given twice counts the first time.
  const auto take = [&](std::string& field) {
    // An empty value does not hold the place: after "To:" a later "To: Ann" is still taken.
    if (field.empty()) field = std::string(value);
  };
  if (IsKey(key, "To")) {
    take(fields.to);
  } else if (IsKey(key, "Sender")) {
    take(fields.sender);
  } else if (IsKey(key, "Subject")) {
    take(fields.subject);
  } else if (IsKey(key, "In-Reply-To")) {
    take(fields.in_reply_to);
  } else if (IsKey(key, "Conference")) {
    uint32_t conference = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), conference);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
      return TellLine(number, "a conference that is no number");
    }
    // Unlike the text fields, a 0 given first stands against a later number.
    if (!fields.conference) fields.conference = conference;
  }
}

const RepHeadersSection* RepHeadersDat::Take(uint64_t offset) {
  auto it = sections_.find(offset);
  if (it == sections_.end() || it->second.taken) return nullptr;
  // Marked even if the caller then turns the section down for its conference, so Finish does not
  // tell of it a second time.
  it->second.taken = true;
  return &it->second.fields;
}

// Call it only after the last reply has been read, or sections of replies still to come would be
// told as naming none. The map's order lists them by rising offset.
void RepHeadersDat::Finish() {
  const size_t told_before = told_;
  for (const auto& [offset, section] : sections_) {
    if (!section.taken) {
      Tell("HEADERS.DAT section [" + SectionName(offset) + "] ignored: it names no reply");
    }
  }
  if (held_back_ > 0) {
    // Written straight to progress_, since Tell would only count this line among those held back.
    progress_.Line("HEADERS.DAT: " + std::to_string(held_back_) + " more ignored");
    held_back_ = 0;
  }
  if (told_ > told_before) progress_.Pause(kAnswerPauseMs);
}

}  // namespace jolto
