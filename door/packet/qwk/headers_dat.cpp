// Writing the HEADERS.DAT of a QWK packet.
#include "door/packet/qwk/headers_dat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "common/area_number.h"
#include "common/fatal_error.h"
#include "door/qwk/headers_format.h"
#include "door/qwk/qwk_format.h"

namespace jolto {
namespace {

constexpr size_t kWriteChunk = 64 * 1024;

// The keys of the control lines the format names, by the line's first word, each with the
// blank after its colon; every other control line is given whole as an X-FTN-Kludge.
struct FtnKey {
  std::string_view word;
  std::string_view key;
};
constexpr FtnKey kFtnKeys[] = {
    {"MSGID:", "X-FTN-MSGID: "}, {"REPLY:", "X-FTN-REPLY: "},     {"PID:", "X-FTN-PID: "},
    {"TID:", "X-FTN-TID: "},     {"CHRS:", "X-FTN-CHRS: "},       {"FLAGS", "X-FTN-Flags: "},
    {"PATH:", "X-FTN-PATH: "},   {"SEEN-BY:", "X-FTN-SEEN-BY: "}, {"AREA:", "X-FTN-AREA: "},
};
constexpr std::string_view kKludgeKey = "X-FTN-Kludge: ";

constexpr char kHexDigits[] = "0123456789abcdef";

// The digits of each number below kBase squared, two by two: the decimal ones of 0..99 and the
// hexadecimal ones of a byte.
template <size_t kBase>
constexpr std::array<char, 2 * kBase * kBase> DigitPairs() {
  std::array<char, 2 * kBase * kBase> pairs{};
  for (size_t n = 0; n < kBase * kBase; ++n) {
    pairs[2 * n] = kHexDigits[n / kBase];
    pairs[2 * n + 1] = kHexDigits[n % kBase];
  }
  return pairs;
}
constexpr std::array<char, 200> kDecimalPairs = DigitPairs<10>();
constexpr std::array<char, 512> kHexPairs = DigitPairs<16>();

// Sixteen characters compared at once, as the line splitter compares them.
using Chars16 = uint8_t __attribute__((vector_size(16)));

void Grow(HeadersBuffer* out, size_t size) {
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size);
  if (out->used > 0) std::memcpy(bytes.get(), out->bytes.get(), out->used);
  out->bytes = std::move(bytes);
  out->size = size;
}

// Appends to the buffer through a pointer, in room made for the most a piece can take: a
// section is many small pieces, and each then costs its copy alone.
class Room {
 public:
  Room(HeadersBuffer* out, size_t most) : out_(out) {
    if (out->size < out->used + most) Grow(out, std::max(2 * out->size, out->used + most));
    p_ = out->bytes.get() + out->used;
  }
  ~Room() { out_->used = static_cast<size_t>(p_ - out_->bytes.get()); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  template <size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(p_, text, N - 1);
    p_ += N - 1;
  }
  template <size_t N>
  void Put(const std::array<char, N>& text) {
    std::memcpy(p_, text.data(), N);
    p_ += N;
  }
  void Put(std::string_view text) { Copy(text.data(), text.size()); }
  void Char(char c) { *p_++ = c; }
  // A number in decimal or in lower-case hexadecimal, its digits placed from the last, two at a
  // time: a section has four or five, too short for a general conversion to pay.
  void Decimal(uint16_t n) {
    p_ += 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000);
    PlaceDigits<10>(uint32_t{n}, kDecimalPairs);
  }
  void Hex(uint64_t n) {
    p_ += std::max(1, (static_cast<int>(std::bit_width(n)) + 3) / 4);
    PlaceDigits<16>(n, kHexPairs);
  }
  // Two digits of n, 0..99.
  void Digits(int n) {
    std::memcpy(p_, &kDecimalPairs[2 * static_cast<size_t>(n)], 2);
    p_ += 2;
  }
  // A value never breaks its line: characters below a blank are left out, and it is cut to the
  // longest value a reader takes.
  void Value(std::string_view value) {
    if (value.size() > kMaxHeadersValue) value = value.substr(0, kMaxHeadersValue);
    char* const from = p_;
    if (!Copy(value.data(), value.size())) return;
    p_ = std::remove_if(from, p_, [](char c) { return static_cast<uint8_t>(c) < 0x20; });
  }
  // key: with its colon and blank.
  void Line(std::string_view key, std::string_view value) {
    Put(key);
    Value(value);
    Put("\r\n");
  }
  // id_end: what follows the number, from the area on.
  void MessageId(uint16_t number, std::string_view id_end) {
    Char('<');
    Decimal(number);
    Put(id_end);
  }
  // A WhenWritten value: the day ("YYYYMMDD"), the time ("hhmmss") and the zone's part.
  void When(const LocalTime& t, int minutes_east) {
    Day(t);
    Time(t);
    Zone(minutes_east);
  }
  void Day(const LocalTime& t) {
    Digits(t.year / 100 % 100);
    Digits(t.year % 100);
    Digits(t.month);
    Digits(t.day);
  }
  void Time(const LocalTime& t) {
    Digits(t.hour);
    Digits(t.minute);
    Digits(t.second);
  }
  // kZoneWidth characters: the zone ("+hhmm", "-hhmm" or "Z") padded to the value's 20th
  // column, a blank, and the zone as a reader's 16-bit count of minutes east.
  void Zone(int minutes_east) {
    char* const from = p_;
    if (minutes_east == 0) {
      Char('Z');
    } else {
      const int away = minutes_east < 0 ? -minutes_east : minutes_east;
      Char(minutes_east < 0 ? '-' : '+');
      Digits(away / 60 % 100);
      Digits(away % 60);
    }
    while (p_ < from + 6) Char(' ');
    Char(' ');
    const auto code = static_cast<uint16_t>(static_cast<int16_t>(minutes_east));
    for (int shift = 12; shift >= 0; shift -= 4) Char(kHexDigits[(code >> shift) & 0xF]);
  }

 private:
  // The digits of n, ending where the room's pointer is.
  template <unsigned kBase, typename Number, size_t N>
  void PlaceDigits(Number n, const std::array<char, N>& pairs) {
    static_assert(N == 2 * kBase * kBase);
    char* digit = p_;
    for (; n >= kBase * kBase; n /= kBase * kBase) {
      digit -= 2;
      std::memcpy(digit, &pairs[2 * static_cast<size_t>(n % (kBase * kBase))], 2);
    }
    if (n >= kBase) {
      std::memcpy(digit - 2, &pairs[2 * static_cast<size_t>(n)], 2);
    } else {
      digit[-1] = kHexDigits[n];
    }
  }
  // Copies the n characters at from, in pieces of sixteen, eight or four characters, the last
  // overlapping the one before, as a library copy moves them: a section's pieces are too short
  // for a call to pay. Says whether one of them is below a blank, tested as they pass rather
  // than read back from the room, since a read of what was just written in smaller stores waits
  // for them.
  bool Copy(const char* from, size_t n) {
    char* const to = p_;
    p_ += n;
    if (n >= 16) {
      Chars16 below{};
      for (size_t i = 0;; i += 16) {
        const size_t at = std::min(i, n - 16);
        Chars16 v;
        std::memcpy(&v, from + at, 16);
        std::memcpy(to + at, &v, 16);
        below |= v < 0x20;
        if (at == n - 16) break;
      }
      uint64_t half[2];
      std::memcpy(half, &below, 16);
      return (half[0] | half[1]) != 0;
    }
    if (n >= 8) return CopyWords<uint64_t>(from, to, n);
    if (n >= 4) return CopyWords<uint32_t>(from, to, n);
    bool below = false;
    for (size_t i = 0; i < n; ++i) {
      to[i] = from[i];
      below |= static_cast<uint8_t>(from[i]) < 0x20;
    }
    return below;
  }
  // The first and the last word of n characters, sizeof(Word) <= n < 2 * sizeof(Word). A byte
  // below a blank is one whose subtraction of a blank borrows while its top bit is clear; only
  // such a byte can pass a borrow on, so the lowest one is always seen.
  template <typename Word>
  static bool CopyWords(const char* from, char* to, size_t n) {
    static constexpr Word kBlanks = static_cast<Word>(0x2020202020202020u);
    static constexpr Word kTops = static_cast<Word>(0x8080808080808080u);
    Word first;
    Word last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + n - sizeof last, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + n - sizeof last, &last, sizeof last);
    return (((first - kBlanks) & ~first) | ((last - kBlanks) & ~last)) & kTops;
  }

  HeadersBuffer* out_;
  char* p_;
};

// The longest key the writer writes, with its colon and blank.
constexpr size_t kMaxKey = 16;

// Two digits of a stored date or time; -1 when they are no digits.
int TwoDigitsAt(std::string_view text, size_t at) {
  if (text.size() < at + 2) return -1;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// The day of a stored date ("MM-DD-YY"), at midnight.
std::optional<LocalTime> PostedDay(std::string_view date) {
  const int month = TwoDigitsAt(date, 0);
  const int day = TwoDigitsAt(date, 3);
  const int year = TwoDigitsAt(date, 6);
  if (date.size() != 8 || month < 1 || month > 12 || day < 1 || day > 31 || year < 0) {
    return std::nullopt;
  }
  LocalTime t;
  t.year = year >= 80 ? 1900 + year : 2000 + year;
  t.month = month;
  t.day = day;
  return t;
}

// The hour and minute of a stored time ("HH:MM") put into t.
bool PostedTime(std::string_view time, LocalTime* t) {
  if (time.size() != 5) return false;
  const int hour = TwoDigitsAt(time, 0);
  const int minute = TwoDigitsAt(time, 3);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  t->hour = hour;
  t->minute = minute;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Whether b is the day after a, a being a day of the calendar (a stored date may name the 31st
// of any month).
bool IsNextDay(const LocalTime& a, const LocalTime& b) {
  const int last = DaysInMonth(a.year, a.month);
  if (a.day < last) return b.year == a.year && b.month == a.month && b.day == a.day + 1;
  if (a.day > last) return false;
  if (a.month < 12) return b.year == a.year && b.month == a.month + 1 && b.day == 1;
  return b.year == a.year + 1 && b.month == 1 && b.day == 1;
}

// Whether a header field made from field (cut to the field's width and padded with blanks) is
// other than value padded. It is asked of the text the field was made from, not of the header
// block, which was written a moment ago in small pieces and is slow to read back.
bool DiffersFromField(std::string_view value, std::string_view field) {
  if (value.size() > kQwkNameWidth) return true;
  // Mostly the field was made from the value itself.
  if (field.data() == value.data() && field.size() == value.size()) return false;
  field = field.substr(0, std::min(field.size(), kQwkNameWidth));
  if (field == value) return false;
  // Blanks at the end of the longer alone may tell them apart.
  const std::string_view longer = field.size() > value.size() ? field : value;
  const std::string_view shorter = field.size() > value.size() ? value : field;
  return !longer.starts_with(shorter) ||
         longer.find_first_not_of(' ', shorter.size()) != std::string_view::npos;
}

// A control line as the format's key and value, appended to out.
void AppendControlLine(std::string_view line, HeadersBuffer* out) {
  std::string cleaned;
  if (line.find('\x8D') != std::string_view::npos) {
    cleaned = line;
    std::erase(cleaned, '\x8D');
    line = cleaned;
  }
  std::string_view key;
  for (const FtnKey& k : kFtnKeys) {
    // The first character rules out all but one or two of the words before a comparison.
    if (line.empty() || line[0] != k.word[0] || !line.starts_with(k.word)) continue;
    key = k.key;
    line.remove_prefix(k.word.size());
    if (k.word.back() != ':' && line.starts_with(':')) line.remove_prefix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    break;
  }
  if (key.empty()) {
    if (line.empty()) return;
    key = kKludgeKey;
  }
  Room(out, kMaxKey + 2 + std::min(line.size(), kMaxHeadersValue)).Line(key, line);
}

}  // namespace

std::optional<LocalTime> PostedAt(const HudsonMsgHdr& h) {
  std::optional<LocalTime> t = PostedDay(h.PostDate);
  if (t && !PostedTime(h.PostTime, &*t)) t.reset();
  return t;
}

std::string WhenText(const LocalTime& t, int minutes_east) {
  HeadersBuffer text;
  Room(&text, 32).When(t, minutes_east);
  return std::string(text.bytes.get(), text.used);
}

HeadersDatWriter::HeadersDatWriter(Env& env, std::string path, std::string bbs_id)
    : env_(env), path_(std::move(path)), bbs_id_(std::move(bbs_id)) {
  Grow(&pending_, kWriteChunk + 4 * kMaxHeadersValue);
}

void HeadersDatWriter::BeginMessage(uint64_t offset, const PacketMessage& m,
                                    std::string_view subject_field) {
  pending_.used = taken_;
  area_ = &area_texts_[AreaSlot(m.area)];
  if (area_->id_end.empty()) {
    area_->id_end = MessageIdAfterNumber(m.area, bbs_id_);
    area_->conference = "Conference: " + std::to_string(m.area) + "\r\n\r\n";
  }
  const HudsonMsgHdr& h = m.header;
  LocalTime written;
  int minutes_east = 0;
  const bool known = WrittenAt(h, &written, &minutes_east);
  const auto most = [](const std::string& value) {
    return std::min(value.size(), kMaxHeadersValue);
  };
  Room room(&pending_,
            192 + 2 * area_->id_end.size() + most(h.FromName) + most(h.Subject) + most(h.ToName));
  room.Char('[');
  room.Hex(offset);
  room.Put("]\r\nMessage-ID: ");
  room.MessageId(h.MsgNumber, area_->id_end);
  // The base links a reply to a message of its own area.
  if (h.ReplyTo != 0) {
    room.Put("\r\nIn-Reply-To: ");
    room.MessageId(h.ReplyTo, area_->id_end);
  }
  room.Put("\r\n");
  if (known) {
    room.Put("WhenWritten:  ");
    room.Put(day_digits_);
    room.Time(written);
    room.Put(ZoneText(minutes_east));
    room.Put("\r\n");
  }
  // The header holds the names upper-cased, and whole up to its width; the subject as it is, or
  // in a netmail area the sender's address.
  if (h.FromName.size() > kQwkNameWidth) room.Line("Sender: ", h.FromName);
  if (DiffersFromField(h.Subject, subject_field)) {
    room.Line("Subject: ", h.Subject);
  }
  if (h.ToName.size() > kQwkNameWidth) room.Line("To: ", h.ToName);
}

void HeadersDatWriter::ControlLine(std::string_view line) {
  AppendControlLine(line, &pending_);
}

void HeadersDatWriter::TakeMessage() {
  Room(&pending_, area_->conference.size()).Put(area_->conference);
  taken_ = pending_.used;
  // Whole chunks only, the rest kept for the next: the system makes a file's pages fastest from
  // writes that begin where its pages do.
  if (taken_ >= kWriteChunk) Write(taken_ - taken_ % kWriteChunk);
}

bool HeadersDatWriter::WrittenAt(const HudsonMsgHdr& h, LocalTime* t, int* minutes_east) {
  if (h.PostDate.size() != day_text_.size()) return false;  // no date the base writes
  if (std::memcmp(h.PostDate.data(), day_text_.data(), day_text_.size()) != 0) NewDay(h.PostDate);
  if (!day_) return false;
  *t = *day_;
  if (!PostedTime(h.PostTime, t)) return false;
  // The clocks change at most once a day: on such a day the zone is asked each time.
  *minutes_east = day_start_ == day_end_ ? day_start_ : env_.UtcOffsetMinutes(*t);
  return true;
}

void HeadersDatWriter::NewDay(std::string_view date) {
  std::memcpy(day_text_.data(), date.data(), day_text_.size());
  const std::optional<LocalTime> day_before = day_;
  day_ = PostedDay(date);
  if (!day_) return;
  LocalTime last = *day_;
  last.hour = 23;
  last.minute = 59;
  // Each question is a conversion of the host's, which may read the zone's file again. After the
  // day before, the zone at its last minute serves as this day's first: were the clocks changed
  // at midnight, the ends of this day differ as on any day they change.
  day_start_ =
      day_before && IsNextDay(*day_before, *day_) ? day_end_ : env_.UtcOffsetMinutes(*day_);
  day_end_ = env_.UtcOffsetMinutes(last);
  HeadersBuffer text;
  Room(&text, day_digits_.size()).Day(*day_);
  std::memcpy(day_digits_.data(), text.bytes.get(), day_digits_.size());
}

const std::array<char, kZoneWidth>& HeadersDatWriter::ZoneText(int minutes_east) {
  if (zone_minutes_ != minutes_east) NewZone(minutes_east);
  return zone_text_;
}

void HeadersDatWriter::NewZone(int minutes_east) {
  zone_minutes_ = minutes_east;
  HeadersBuffer text;
  Room(&text, kZoneWidth).Zone(minutes_east);
  std::memcpy(zone_text_.data(), text.bytes.get(), kZoneWidth);
}

void HeadersDatWriter::Write(size_t n) {
  if (n == 0) return;
  if (!file_) CheckIo(env_.Create(path_, &file_), "Error rewriting Headers.Dat");
  CheckIo(file_->Write(pending_.bytes.get(), n), "Error writing Headers.Dat");
  std::memmove(pending_.bytes.get(), pending_.bytes.get() + n, taken_ - n);
  taken_ -= n;
  pending_.used = taken_;
}

void HeadersDatWriter::Close() {
  Write(taken_);
  if (!file_) return;
  CheckIo(file_->Close(), "Error closing Headers.Dat");
  file_.reset();
}

}  // namespace jolto
