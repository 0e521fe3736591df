// Writing the HEADERS.DAT of a QWK packet.
#include "door/packet/qwk/headers_dat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "common/fatal_error.h"
#include "door/qwk/headers_format.h"

namespace jolto {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;
constexpr uint8_t kControlChar = 0x01;

// The keys of the control lines the format names, by the line's first word; every other
// control line is given whole as an X-FTN-Kludge.
struct FtnKey {
  std::string_view word;
  std::string_view key;
};
constexpr FtnKey kFtnKeys[] = {
    {"MSGID:", "X-FTN-MSGID"}, {"REPLY:", "X-FTN-REPLY"},     {"PID:", "X-FTN-PID"},
    {"TID:", "X-FTN-TID"},     {"CHRS:", "X-FTN-CHRS"},       {"FLAGS", "X-FTN-Flags"},
    {"PATH:", "X-FTN-PATH"},   {"SEEN-BY:", "X-FTN-SEEN-BY"}, {"AREA:", "X-FTN-AREA"},
};

void AppendNumber(uint64_t n, int base, std::string* out) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, n, base);
  out->append(digits, end);
}

// Two digits of a stored date or time; -1 when they are no digits.
int TwoDigitsAt(std::string_view text, size_t at) {
  if (text.size() < at + 2) return -1;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

void AppendPadded(int n, std::string* out) {
  if (n < 10) out->push_back('0');
  AppendNumber(static_cast<uint64_t>(n), 10, out);
}

// A value never breaks its line: characters below a blank are left out, and it is cut to the
// longest value a reader takes.
void AppendValue(std::string_view value, std::string* out) {
  if (value.size() > kMaxHeadersValue) value = value.substr(0, kMaxHeadersValue);
  bool clean = true;
  for (char c : value) clean = clean && static_cast<uint8_t>(c) >= 0x20;
  if (clean) {
    out->append(value);
    return;
  }
  for (char c : value) {
    if (static_cast<uint8_t>(c) >= 0x20) out->push_back(c);
  }
}

void AppendLine(std::string_view key, std::string_view value, std::string* out) {
  out->append(key);
  out->append(": ");
  AppendValue(value, out);
  out->append("\r\n");
}

// The field of the header block at offset, without its padding.
std::string_view BlockField(const QwkBlock& block, size_t offset) {
  std::string_view field(reinterpret_cast<const char*>(block.data() + offset), kQwkNameWidth);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// Lines beginning with character 1 are the mail network's control lines; the packet's text
// leaves them out, and every character of the line up to its carriage return with them.
// Characters the text leaves out anywhere (zero bytes, line feeds, soft carriage returns) may
// come before one.
void AppendControlLines(std::string_view text, std::string* out) {
  std::string cleaned;
  for (size_t at = text.find(static_cast<char>(kControlChar)); at != std::string_view::npos;
       at = text.find(static_cast<char>(kControlChar), at + 1)) {
    size_t before = at;
    while (before > 0 &&
           (text[before - 1] == '\0' || text[before - 1] == '\n' || text[before - 1] == '\x8D')) {
      --before;
    }
    if (before > 0 && text[before - 1] != '\r') continue;
    size_t end = text.find('\r', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view rest = text.substr(at + 1, end - at - 1);
    at = end - 1;
    if (rest.find('\x8D') != std::string_view::npos) {
      cleaned.assign(rest);
      std::erase(cleaned, '\x8D');
      rest = cleaned;
    }
    std::string_view key = "X-FTN-Kludge";
    for (const FtnKey& k : kFtnKeys) {
      if (rest.starts_with(k.word)) {
        key = k.key;
        rest.remove_prefix(k.word.size());
        if (k.word.back() != ':' && rest.starts_with(':')) rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        break;
      }
    }
    if (rest.empty() && key == "X-FTN-Kludge") continue;
    AppendLine(key, rest, out);
  }
}

}  // namespace

std::optional<LocalTime> PostedAt(const HudsonMsgHdr& h) {
  const int month = TwoDigitsAt(h.PostDate, 0);
  const int day = TwoDigitsAt(h.PostDate, 3);
  const int year = TwoDigitsAt(h.PostDate, 6);
  const int hour = TwoDigitsAt(h.PostTime, 0);
  const int minute = TwoDigitsAt(h.PostTime, 3);
  if (h.PostDate.size() != 8 || h.PostTime.size() != 5 || month < 1 || month > 12 || day < 1 ||
      day > 31 || year < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return std::nullopt;
  }
  LocalTime t;
  t.year = year >= 80 ? 1900 + year : 2000 + year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  return t;
}

void AppendWhen(const LocalTime& t, int minutes_east, std::string* out) {
  const size_t start = out->size();
  AppendNumber(static_cast<uint64_t>(t.year), 10, out);
  for (int n : {t.month, t.day, t.hour, t.minute, t.second}) AppendPadded(n, out);
  if (minutes_east == 0) {
    out->push_back('Z');
  } else {
    const int away = minutes_east < 0 ? -minutes_east : minutes_east;
    out->push_back(minutes_east < 0 ? '-' : '+');
    AppendPadded(away / 60, out);
    AppendPadded(away % 60, out);
  }
  out->resize(start + 20, ' ');
  out->push_back(' ');
  // The zone as a reader's 16-bit count of minutes east.
  const auto code = static_cast<uint16_t>(static_cast<int16_t>(minutes_east));
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[(code >> shift) & 0xF]);
}

std::string WhenText(const LocalTime& t, int minutes_east) {
  std::string text;
  AppendWhen(t, minutes_east, &text);
  return text;
}

void AppendHeadersSection(uint64_t offset, const PacketMessage& m, const QwkBlock& header_block,
                          std::string_view bbs_id, const LocalTime* written, int minutes_east,
                          std::string* out) {
  const HudsonMsgHdr& h = m.header;
  out->push_back('[');
  AppendNumber(offset, 16, out);
  out->append("]\r\n");
  out->append("Message-ID: ");
  AppendMessageId(h.MsgNumber, m.area, bbs_id, out);
  // The base links a reply to a message of its own area.
  if (h.ReplyTo != 0) {
    out->append("\r\nIn-Reply-To: ");
    AppendMessageId(h.ReplyTo, m.area, bbs_id, out);
  }
  out->append("\r\n");
  if (written != nullptr) {
    out->append("WhenWritten:  ");
    AppendWhen(*written, minutes_east, out);
    out->append("\r\n");
  }
  if (h.FromName != BlockField(header_block, kQwkFromOffset)) {
    AppendLine("Sender", h.FromName, out);
  }
  if (h.Subject != BlockField(header_block, kQwkSubjectOffset)) {
    AppendLine("Subject", h.Subject, out);
  }
  if (h.ToName != BlockField(header_block, kQwkToOffset)) AppendLine("To", h.ToName, out);
  AppendControlLines(m.text, out);
  out->append("Conference: ");
  AppendNumber(static_cast<uint64_t>(m.area), 10, out);
  out->append("\r\n\r\n");
}

HeadersDatWriter::HeadersDatWriter(Env& env, std::string path, std::string bbs_id)
    : env_(env), path_(std::move(path)), bbs_id_(std::move(bbs_id)) {
  pending_.reserve(kWriteChunk + 4 * kMaxHeadersValue);
}

void HeadersDatWriter::Add(uint64_t offset, const PacketMessage& message,
                           const QwkBlock& header_block) {
  const std::optional<LocalTime> written = PostedAt(message.header);
  AppendHeadersSection(offset, message, header_block, bbs_id_, written ? &*written : nullptr,
                       written ? ZoneAt(*written) : 0, &pending_);
  if (pending_.size() >= kWriteChunk) Flush();
}

int HeadersDatWriter::ZoneAt(const LocalTime& t) {
  if (!zone_day_ || zone_day_->year != t.year || zone_day_->month != t.month ||
      zone_day_->day != t.day) {
    LocalTime first = t;
    first.hour = 0;
    first.minute = 0;
    LocalTime last = t;
    last.hour = 23;
    last.minute = 59;
    zone_day_ = t;
    day_start_ = env_.UtcOffsetMinutes(first);
    day_end_ = env_.UtcOffsetMinutes(last);
  }
  // The clocks change at most once a day: on such a day the zone is asked each time.
  return day_start_ == day_end_ ? day_start_ : env_.UtcOffsetMinutes(t);
}

void HeadersDatWriter::Flush() {
  if (pending_.empty()) return;
  if (!file_) CheckIo(env_.Create(path_, &file_), "Error rewriting Headers.Dat");
  CheckIo(file_->Write(pending_.data(), pending_.size()), "Error writing Headers.Dat");
  pending_.clear();
}

void HeadersDatWriter::Close() {
  Flush();
  if (!file_) return;
  CheckIo(file_->Close(), "Error closing Headers.Dat");
  file_.reset();
}

}  // namespace jolto
