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

// Sixteen characters compared at once, as the line splitter compares them.
using Chars16 = uint8_t __attribute__((vector_size(16)));

// Appends to the buffer through a pointer, in room made for the most a piece can take (and 16
// bytes more, which a value's test may look at): a section is many small pieces, and each then
// costs its copy alone.
class Room {
 public:
  Room(HeadersBuffer* out, size_t most) : out_(out) {
    if (out->bytes.size() < out->used + most + 16) {
      out->bytes.resize(std::max(2 * out->bytes.size(), out->used + most + 16));
    }
    p_ = out->bytes.data() + out->used;
  }
  ~Room() { out_->used = static_cast<size_t>(p_ - out_->bytes.data()); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  template <size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  void Put(std::string_view text) {
    if (!text.empty()) std::memcpy(p_, text.data(), text.size());
    p_ += text.size();
  }
  void Char(char c) { *p_++ = c; }
  void Number(uint64_t n, int base) { p_ = std::to_chars(p_, p_ + 20, n, base).ptr; }
  // Two digits of n, 0..99.
  void Digits(int n) {
    p_[0] = static_cast<char>('0' + n / 10);
    p_[1] = static_cast<char>('0' + n % 10);
    p_ += 2;
  }
  // A value never breaks its line: characters below a blank are left out, and it is cut to the
  // longest value a reader takes.
  void Value(std::string_view value) {
    if (value.size() > kMaxHeadersValue) value = value.substr(0, kMaxHeadersValue);
    char* const from = p_;
    Put(value);
    if (!AnyBelowBlank(from, value.size())) return;
    p_ = std::remove_if(from, p_, [](char c) { return static_cast<uint8_t>(c) < 0x20; });
  }
  void Line(std::string_view key, std::string_view value) {
    Put(key);
    Put(": ");
    Value(value);
    Put("\r\n");
  }
  void MessageId(uint16_t number, int area, std::string_view bbs_id) {
    p_ = PutMessageId(number, area, bbs_id, p_);
  }
  void When(const LocalTime& t, int minutes_east) {
    char* const from = p_;
    Digits(t.year / 100 % 100);
    for (int n : {t.year % 100, t.month, t.day, t.hour, t.minute, t.second}) Digits(n);
    if (minutes_east == 0) {
      Char('Z');
    } else {
      const int away = minutes_east < 0 ? -minutes_east : minutes_east;
      Char(minutes_east < 0 ? '-' : '+');
      Digits(away / 60 % 100);
      Digits(away % 60);
    }
    while (p_ < from + 20) Char(' ');
    Char(' ');
    // The zone as a reader's 16-bit count of minutes east.
    const auto code = static_cast<uint16_t>(static_cast<int16_t>(minutes_east));
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) Char(kHex[(code >> shift) & 0xF]);
  }

 private:
  // Whether one of the n characters at p, inside the room, is below a blank: sixteen at a time,
  // the lanes past the end masked.
  static bool AnyBelowBlank(const char* p, size_t n) {
    static constexpr Chars16 kLane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < n; i += 16) {
      Chars16 v;
      std::memcpy(&v, p + i, 16);
      const auto left = static_cast<uint8_t>(std::min<size_t>(n - i, 16));
      const Chars16 hit = (v < 0x20) & (kLane < left);
      uint64_t half[2];
      std::memcpy(half, &hit, 16);
      if ((half[0] | half[1]) != 0) return true;
    }
    return false;
  }

  HeadersBuffer* out_;
  char* p_;
};

// The longest key the writer writes.
constexpr size_t kMaxKey = 16;

// Two digits of a stored date or time; -1 when they are no digits.
int TwoDigitsAt(std::string_view text, size_t at) {
  if (text.size() < at + 2) return -1;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// Whether the subject field of the header block is other than the subject padded with blanks.
bool DiffersFromField(std::string_view value, const QwkBlock& block, size_t offset) {
  static constexpr char kBlanks[] = "                         ";
  static_assert(sizeof kBlanks == kQwkNameWidth + 1);
  const char* field = reinterpret_cast<const char*>(block.data() + offset);
  return value.size() > kQwkNameWidth || std::memcmp(field, value.data(), value.size()) != 0 ||
         std::memcmp(field + value.size(), kBlanks, kQwkNameWidth - value.size()) != 0;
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

std::string WhenText(const LocalTime& t, int minutes_east) {
  HeadersBuffer text;
  Room(&text, 32).When(t, minutes_east);
  return std::string(text.bytes.data(), text.used);
}

void AppendControlLine(std::string_view line, HeadersBuffer* out) {
  std::string cleaned;
  if (line.find('\x8D') != std::string_view::npos) {
    cleaned = line;
    std::erase(cleaned, '\x8D');
    line = cleaned;
  }
  std::string_view key = "X-FTN-Kludge";
  for (const FtnKey& k : kFtnKeys) {
    if (line.starts_with(k.word)) {
      key = k.key;
      line.remove_prefix(k.word.size());
      if (k.word.back() != ':' && line.starts_with(':')) line.remove_prefix(1);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      break;
    }
  }
  if (line.empty() && key == "X-FTN-Kludge") return;
  Room(out, kMaxKey + 4 + std::min(line.size(), kMaxHeadersValue)).Line(key, line);
}

void AppendHeadersSection(uint64_t offset, const PacketMessage& m, const QwkBlock& header_block,
                          std::string_view control_keys, std::string_view bbs_id,
                          const LocalTime* written, int minutes_east, HeadersBuffer* out) {
  const HudsonMsgHdr& h = m.header;
  const auto most = [](const std::string& value) {
    return std::min(value.size(), kMaxHeadersValue);
  };
  Room room(out, 192 + 2 * bbs_id.size() + most(h.FromName) + most(h.Subject) + most(h.ToName) +
                     control_keys.size());
  room.Char('[');
  room.Number(offset, 16);
  room.Put("]\r\nMessage-ID: ");
  room.MessageId(h.MsgNumber, m.area, bbs_id);
  // The base links a reply to a message of its own area.
  if (h.ReplyTo != 0) {
    room.Put("\r\nIn-Reply-To: ");
    room.MessageId(h.ReplyTo, m.area, bbs_id);
  }
  room.Put("\r\n");
  if (written != nullptr) {
    room.Put("WhenWritten:  ");
    room.When(*written, minutes_east);
    room.Put("\r\n");
  }
  // The header holds the names upper-cased, and whole up to its width; the subject as it is, or
  // in a netmail area the sender's address.
  if (h.FromName.size() > kQwkNameWidth) room.Line("Sender", h.FromName);
  if (DiffersFromField(h.Subject, header_block, kQwkSubjectOffset)) room.Line("Subject", h.Subject);
  if (h.ToName.size() > kQwkNameWidth) room.Line("To", h.ToName);
  room.Put(control_keys);
  room.Put("Conference: ");
  room.Number(static_cast<uint64_t>(m.area), 10);
  room.Put("\r\n\r\n");
}

HeadersDatWriter::HeadersDatWriter(Env& env, std::string path, std::string bbs_id)
    : env_(env), path_(std::move(path)), bbs_id_(std::move(bbs_id)) {
  pending_.bytes.resize(kWriteChunk + 4 * kMaxHeadersValue);
}

void HeadersDatWriter::ControlLine(std::string_view line) {
  AppendControlLine(line, &control_);
}

void HeadersDatWriter::Add(uint64_t offset, const PacketMessage& message,
                           const QwkBlock& header_block) {
  const std::optional<LocalTime> written = PostedAt(message.header);
  AppendHeadersSection(offset, message, header_block,
                       std::string_view(control_.bytes.data(), control_.used), bbs_id_,
                       written ? &*written : nullptr, written ? ZoneAt(*written) : 0, &pending_);
  control_.used = 0;
  if (pending_.used >= kWriteChunk) Flush();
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
  if (pending_.used == 0) return;
  if (!file_) CheckIo(env_.Create(path_, &file_), "Error rewriting Headers.Dat");
  CheckIo(file_->Write(pending_.bytes.data(), pending_.used), "Error writing Headers.Dat");
  pending_.used = 0;
}

void HeadersDatWriter::Close() {
  Flush();
  if (!file_) return;
  CheckIo(file_->Close(), "Error closing Headers.Dat");
  file_.reset();
}

}  // namespace jolto
