// Writing the Blue Wave mail packet.
#include "door/packet/bluewave/bluewave_packet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/area_tags.h"
#include "common/fatal_error.h"
#include "common/text.h"
#include "door/packet/bluewave/bluewave_records.h"
#include "door/packet/message_lines.h"
#include "door/packet/packet_extras.h"

namespace jolto {
namespace {

// The texts and headers go out in pieces of this size: each write costs the kernel something of
// its own beside its bytes, and at 128 KB the .DAT of a full packet, about a megabyte, takes
// eight.
constexpr size_t kWriteChunk = 128 * 1024;
// Text offsets are signed 32-bit numbers.
constexpr uint64_t kMaxDatSize = std::numeric_limits<int32_t>::max();
// Hudson's NetAttr bits and what a header says of them.
constexpr uint8_t kNetKillSent = 0x01;
constexpr uint8_t kNetSent = 0x02;
constexpr uint8_t kNetFileAttach = 0x04;
constexpr uint8_t kNetCrash = 0x08;

// "DD Mon YY  HH:MM:SS", the form readers show, from the stored MM-DD-YY and HH:MM: each piece
// where it stands in the stored text, missing where that is too short. Every message's header
// has one, so it is put together in place.
class FtiDate {
 public:
  explicit FtiDate(const HudsonMsgHdr& h) {
    Append(h.PostDate, 3, 2);
    Append(" ");
    Append(MonthName(h.PostDate));
    Append(" ");
    Append(h.PostDate, 6, 2);
    Append("  ");
    Append(h.PostTime, 0, 5);
    Append(":00");
  }
  std::string_view Text() const { return {text_.data(), size_}; }

 private:
  void Append(std::string_view piece, size_t pos = 0, size_t n = std::string_view::npos) {
    if (pos >= piece.size()) return;
    piece = piece.substr(pos, n);
    const size_t take = std::min(piece.size(), text_.size() - size_);
    std::copy_n(piece.data(), take, text_.data() + size_);
    size_ += take;
  }

  // 2 + 1 + 3 + 1 + 2 + 2 + 5 + 3 characters at most.
  std::array<char, kBwDateLength> text_{};
  size_t size_ = 0;
};

uint16_t MessageFlags(const HudsonMsgHdr& h, bool netmail) {
  uint16_t flags = 0;
  if ((h.MsgAttr & kMsgPrivate) != 0) flags |= kBwMsgPrivate;
  if ((h.MsgAttr & kMsgReceived) != 0) flags |= kBwMsgRead;
  if ((h.MsgAttr & kMsgLocal) != 0) flags |= kBwMsgLocal;
  if (netmail) {
    if ((h.NetAttr & kNetKillSent) != 0) flags |= kBwMsgKill;
    if ((h.NetAttr & kNetSent) != 0) flags |= kBwMsgSent;
    if ((h.NetAttr & kNetFileAttach) != 0) flags |= kBwMsgFile;
    if ((h.NetAttr & kNetCrash) != 0) flags |= kBwMsgCrash;
  }
  return flags;
}

// The packet's message headers from the export to the end, when they are written grouped by
// area: each as its numbers and its texts cut to their fields, in blocks filled in turn. Names
// and subjects are mostly far shorter than their fields, and a packet of 2000 messages would
// hold 372 KB of records: every page of memory a packet touches the first time costs.
class KeptHeaders {
 public:
  KeptHeaders() { places_.reserve(kMaxPacketMessages); }

  void Add(const BwFtiHeader& header);
  // The i-th header added, its texts views of the kept bytes.
  BwFtiHeader Get(size_t i) const;

 private:
  struct Numbers {
    uint32_t text_offset;
    uint32_t text_length;
    uint16_t number;
    uint16_t reply_to;
    uint16_t reply_at;
    uint16_t flags;
    uint16_t orig_zone;
    uint16_t orig_net;
    uint16_t orig_node;
    // The texts' sizes; the texts follow in this order.
    uint8_t from;
    uint8_t to;
    uint8_t subject;
    uint8_t date;
  };
  static constexpr size_t kBlockSize = 16 * 1024;
  static constexpr size_t kMaxKept =
      sizeof(Numbers) + 2 * kBwNameLength + kBwSubjectLength + kBwDateLength;

  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  // What the last block holds.
  size_t used_ = kBlockSize;
  // Where each header starts.
  std::vector<const uint8_t*> places_;
};

void KeptHeaders::Add(const BwFtiHeader& h) {
  const std::string_view texts[] = {h.from.substr(0, kBwNameLength), h.to.substr(0, kBwNameLength),
                                    h.subject.substr(0, kBwSubjectLength),
                                    h.date.substr(0, kBwDateLength)};
  const Numbers numbers{.text_offset = h.text_offset,
                        .text_length = h.text_length,
                        .number = h.number,
                        .reply_to = h.reply_to,
                        .reply_at = h.reply_at,
                        .flags = h.flags,
                        .orig_zone = h.orig_zone,
                        .orig_net = h.orig_net,
                        .orig_node = h.orig_node,
                        .from = static_cast<uint8_t>(texts[0].size()),
                        .to = static_cast<uint8_t>(texts[1].size()),
                        .subject = static_cast<uint8_t>(texts[2].size()),
                        .date = static_cast<uint8_t>(texts[3].size())};
  if (kBlockSize - used_ < kMaxKept) {
    blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize));
    used_ = 0;
  }
  uint8_t* const start = blocks_.back().get() + used_;
  std::memcpy(start, &numbers, sizeof numbers);
  uint8_t* p = start + sizeof numbers;
  for (const std::string_view text : texts) {
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  places_.push_back(start);
  used_ += static_cast<size_t>(p - start);
}

BwFtiHeader KeptHeaders::Get(size_t i) const {
  Numbers n;
  std::memcpy(&n, places_[i], sizeof n);
  const char* p = reinterpret_cast<const char*>(places_[i]) + sizeof n;
  const auto text = [&p](size_t size) {
    const std::string_view t(p, size);
    p += size;
    return t;
  };
  const std::string_view from = text(n.from);
  const std::string_view to = text(n.to);
  const std::string_view subject = text(n.subject);
  const std::string_view date = text(n.date);
  return {.from = from,
          .to = to,
          .subject = subject,
          .date = date,
          .number = n.number,
          .reply_to = n.reply_to,
          .reply_at = n.reply_at,
          .text_offset = n.text_offset,
          .text_length = n.text_length,
          .flags = n.flags,
          .orig_zone = n.orig_zone,
          .orig_net = n.orig_net,
          .orig_node = n.orig_node};
}

// Bytes not yet written to their file, written in large pieces: one write per message or header
// would cost a system call for every few hundred bytes. Every line of every text is put here, so
// a line is one look at the room left and one copy.
class PendingBytes {
 public:
  explicit PendingBytes(size_t capacity)
      : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

  size_t Size() const { return size_; }
  const char* Data() const { return bytes_.get(); }
  void Truncate(size_t size) { size_ = std::min(size, size_); }
  // n bytes more at the end, for the caller to fill.
  char* Extend(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    char* const p = bytes_.get() + size_;
    size_ += n;
    return p;
  }
  void Append(char c) { *Extend(1) = c; }
  // The line and a carriage return.
  void AppendLine(std::string_view line) {
    char* const p = Extend(line.size() + 1);
    if (!line.empty()) std::memcpy(p, line.data(), line.size());
    p[line.size()] = '\r';
  }

 private:
  void Grow(size_t n) {
    const size_t capacity = std::max(2 * capacity_, size_ + n);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  size_t capacity_;
  size_t size_ = 0;
};

class BlueWavePacketWriter : public PacketWriter {
 public:
  explicit BlueWavePacketWriter(const PacketInput& in)
      : in_(in), tags_(in.config, in.areas), id_(in.config.BbsId) {
    header_areas_.reserve(kMaxPacketMessages);
  }

  void Begin() override;
  bool AddMessage(const PacketMessage& message) override;
  void AddArea(const PacketArea& area) override { areas_.push_back(area); }
  void Finish(bool wanted) override;

 private:
  // A line of the message's text as the splitter gives it.
  void AppendTextLine(std::string_view line);
  uint16_t AreaFlags(const PacketArea& area) const;
  void WriteIndexes();
  void WriteAreaList();
  // name: the file's in the work directory and in the failure texts.
  std::unique_ptr<File> CreateFile(const std::string& name);
  // Writes what pending_ holds to the file and empties it; text names the file in the failure.
  void WritePending(File& file, const std::string& text);
  void CloseFile(std::unique_ptr<File> file, const std::string& text);
  void WriteFile(const std::string& name, const uint8_t* bytes, size_t n);

  const PacketInput& in_;
  const AreaTags tags_;
  const std::string& id_;
  // The name of the messages' file in what the caller and the sysop are told.
  const std::string dat_text_ = id_ + ".Dat";
  std::vector<PacketArea> areas_;
  // The message headers in export order, the area of each, and each area's count.
  KeptHeaders headers_;
  std::vector<uint8_t> header_areas_;
  PerArea<uint16_t> area_headers_;
  std::unique_ptr<File> dat_;
  uint64_t dat_size_ = 0;
  // The texts, and at the end the headers in their order; room for a piece and a long message.
  PendingBytes pending_{2 * kWriteChunk};
  // One for all the messages, so that the line it holds keeps its memory: it takes the next
  // text once it has finished one. net_status_ tells it of the message it is given.
  MessageLineSplitter lines_{[this](std::string_view line) { AppendTextLine(line); }};
  bool net_status_ = false;
};

void BlueWavePacketWriter::Begin() {
  CheckIo(in_.host.env.Create(in_.work_dir + id_ + ".DAT", &dat_), "Error rewriting " + dat_text_);
  in_.progress.Line("");
}

bool BlueWavePacketWriter::AddMessage(const PacketMessage& m) {
  const HudsonMsgHdr& h = m.header;
  const RaMessageArea& area = in_.areas.Area(m.area);
  // The text is put together where it is written from, after the texts before it, and taken
  // back when the file cannot hold it.
  const size_t start = pending_.Size();
  pending_.Append(' ');
  net_status_ = m.net_status;
  lines_.Put(m.text);
  lines_.Finish();
  if (AddsTearLines(h, area, m.net_status)) {
    pending_.AppendLine("---");
    pending_.AppendLine(TearOriginLine(area));
  }
  const size_t length = pending_.Size() - start;
  if (dat_size_ + length > kMaxDatSize) {
    pending_.Truncate(start);
    return false;
  }

  const bool netmail = area.AreaType == kNetmailArea;
  const FtiDate date(h);
  BwFtiHeader fti{.from = h.FromName,
                  .to = h.ToName,
                  .subject = h.Subject,
                  .date = date.Text(),
                  .number = h.MsgNumber,
                  .reply_to = h.ReplyTo,
                  .reply_at = h.NextReply,
                  .text_offset = static_cast<uint32_t>(dat_size_),
                  .text_length = static_cast<uint32_t>(length),
                  .flags = MessageFlags(h, netmail)};
  if (netmail) {
    fti.orig_zone = h.OrigZone;
    fti.orig_net = h.OrigNet;
    fti.orig_node = h.OrigNode;
  }
  headers_.Add(fti);
  header_areas_.push_back(static_cast<uint8_t>(m.area));
  ++area_headers_[m.area];

  dat_size_ += length;
  if (pending_.Size() >= kWriteChunk) WritePending(*dat_, dat_text_);
  return true;
}

void BlueWavePacketWriter::AppendTextLine(std::string_view line) {
  if (net_status_) {
    if (const std::optional<std::string> named = NetStatusOriginLine(line, true)) {
      pending_.AppendLine(*named);
      return;
    }
  }
  pending_.AppendLine(line);
}

void BlueWavePacketWriter::Finish(bool wanted) {
  WritePending(*dat_, dat_text_);
  CloseFile(std::move(dat_), dat_text_);
  if (wanted) {
    WriteIndexes();
    AddPacketExtras(in_);
  }
  // Last: the area list names the screens the extras brought in.
  WriteAreaList();
}

std::unique_ptr<File> BlueWavePacketWriter::CreateFile(const std::string& name) {
  std::unique_ptr<File> file;
  CheckIo(in_.host.env.Create(in_.work_dir + name, &file), "Error rewriting " + name);
  return file;
}

void BlueWavePacketWriter::WritePending(File& file, const std::string& text) {
  if (pending_.Size() == 0) return;
  CheckIo(file.Write(pending_.Data(), pending_.Size()), "Error writing " + text);
  pending_.Truncate(0);
}

void BlueWavePacketWriter::CloseFile(std::unique_ptr<File> file, const std::string& text) {
  CheckIo(file->Close(), "Error closing " + text);
}

void BlueWavePacketWriter::WriteFile(const std::string& name, const uint8_t* bytes, size_t n) {
  std::unique_ptr<File> file = CreateFile(name);
  if (n > 0) CheckIo(file->Write(bytes, n), "Error writing " + name);
  CloseFile(std::move(file), name);
}

// The headers of each area with messages, in area order, and an index entry pointing at its first
// header for each such area and each area the caller takes, in the same order: a reader matches
// index entries to the area list going forward only, and takes an area without one for an area
// the caller has left (its offline configuration would drop it).
void BlueWavePacketWriter::WriteIndexes() {
  // Where the next header of each area goes among the .FTI's records; an area the list does not
  // give has none written.
  constexpr uint32_t kUnlisted = std::numeric_limits<uint32_t>::max();
  PerArea<uint32_t> next;
  next.Values().fill(kUnlisted);
  std::vector<uint8_t> mix;
  mix.reserve(areas_.size() * kBwMixSize);
  uint32_t records = 0;
  for (const PacketArea& a : areas_) {
    const uint16_t total = area_headers_[a.number];
    if (total == 0 && !a.selected) continue;
    const auto entry = EncodeBwMixEntry({.number = NumberText(a.number),
                                         .total = total,
                                         .personal = a.personal,
                                         .first_header = records * uint32_t{kBwFtiSize}});
    mix.insert(mix.end(), entry.begin(), entry.end());
    next[a.number] = records;
    records += total;
  }
  // The headers in the file's order, each taken once from where export order put it.
  std::vector<uint32_t> order(records);
  for (size_t i = 0; i < header_areas_.size(); ++i) {
    uint32_t& place = next[header_areas_[i]];
    if (place != kUnlisted) order[place++] = static_cast<uint32_t>(i);
  }

  const std::string fti_name = id_ + ".FTI";
  std::unique_ptr<File> fti = CreateFile(fti_name);
  for (const uint32_t i : order) {
    EncodeBwFtiHeader(headers_.Get(i), reinterpret_cast<uint8_t*>(pending_.Extend(kBwFtiSize)));
    if (pending_.Size() >= kWriteChunk) WritePending(*fti, fti_name);
  }
  WritePending(*fti, fti_name);
  CloseFile(std::move(fti), fti_name);
  WriteFile(id_ + ".MIX", mix.data(), mix.size());
}

uint16_t BlueWavePacketWriter::AreaFlags(const PacketArea& pa) const {
  const RaMessageArea& a = in_.areas.Area(pa.number);
  const AreaConfig& door = in_.config.Area(pa.number);
  const bool net_status = NetStatusArea(in_.config, in_.user, pa.number);
  uint16_t flags = 0;
  // An area the packet holds only the caller's own mail from is scanned for that alone.
  if (pa.selected) flags |= kBwScanning;
  if (!pa.selected && pa.exported > 0) flags |= kBwScanning | kBwPersonal;
  if (pa.writable) flags |= kBwPost;
  // The sender a reply names is kept where the poster keeps it; elsewhere it is the caller.
  if (!in_.config.ForceUserName || net_status || a.AnyFromName()) flags |= kBwAnyName;
  if (a.AreaType == kEchomailArea || a.AreaType == kNetmailArea) flags |= kBwEcho;
  if (a.AreaType == kNetmailArea) flags |= kBwNetmail;
  if (a.MessageKinds == kPublicOnly) flags |= kBwNoPrivate;
  if (a.MessageKinds == kPrivateOnly) flags |= kBwNoPublic;
  if (!door.AllowHiBit()) flags |= kBwNoHighBit;
  // A tag line the poster neither keeps nor turns into the origin is one the reader need not add.
  if (door.StripTagLines && !door.TagToOrigin() && !net_status) flags |= kBwNoTagline;
  return flags;
}

void BlueWavePacketWriter::WriteAreaList() {
  const RaConfig& bbs = in_.bbs.Config;
  const RaUser& caller = in_.exit_info.ExitUser;
  BwInfHeader h;
  // The screens, when they came in, are the reader's bulletins; the others it finds by name.
  size_t files = 0;
  for (const std::string* name :
       {&in_.config.WelcomeScreen, &in_.config.NewsScreen, &in_.config.GoodbyeScreen}) {
    for (const char* ext : {".ANS", ".ASC"}) {
      const std::string file = *name + ext;
      if (!name->empty() && in_.host.env.FileExists(in_.work_dir + file)) {
        h.reader_files[files++] = file;
        break;
      }
    }
  }
  h.login_name = in_.caller_name_upper;
  h.address = bbs.NodeAddresses[0];
  h.sysop = bbs.SysopName;
  // File requests are not taken; offline configuration is.
  h.ctrl_flags = kBwNoFileRequests;
  h.system_name = bbs.BbsName;
  if (in_.ansi) h.user_flags |= kBwUserGraphics;
  if (!in_.user.RecvOwnMsgs) h.user_flags |= kBwUserNotMyMail;
  // What a netmail reply may ask for and have honoured: direct always, crash and immediate by
  // the caller's security.
  h.netmail_flags = kBwNetmailDirect;
  if (caller.SecurityLevel >= in_.config.MinCrashSecurity) h.netmail_flags |= kBwNetmailCrash;
  if (caller.SecurityLevel >= in_.config.MinImmediateSecurity) {
    h.netmail_flags |= kBwNetmailImmediate;
  }
  h.credits = caller.NetmailCredit;
  h.debits = caller.NetmailPending;
  h.packet_id = id_;
  if (Wanted(in_.config.NewFilesMode, in_.user.WantNewFiles)) h.file_list_type = 1;

  std::vector<uint8_t> inf;
  inf.reserve(kBwInfHeaderSize + areas_.size() * kBwInfAreaSize);
  const auto header = EncodeBwInfHeader(h);
  inf.insert(inf.end(), header.begin(), header.end());
  for (const PacketArea& a : areas_) {
    const auto area = EncodeBwInfArea({.number = NumberText(a.number),
                                       .tag = tags_.Tag(a.number),
                                       .title = in_.areas.Area(a.number).AreaName,
                                       .flags = AreaFlags(a)});
    inf.insert(inf.end(), area.begin(), area.end());
  }
  WriteFile(id_ + ".INF", inf.data(), inf.size());
}

}  // namespace

std::string BlueWavePacketName(const PacketNaming& naming) {
  static constexpr std::array<const char*, 7> kDays = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  const auto day =
      static_cast<size_t>(naming.weekday >= 0 && naming.weekday < 7 ? naming.weekday : 0);
  return naming.config.BbsId + "." + kDays[day] + NumberText(naming.delivered % 10);
}

std::unique_ptr<PacketWriter> NewBlueWavePacketWriter(const PacketInput& in) {
  return std::make_unique<BlueWavePacketWriter>(in);
}

}  // namespace jolto
