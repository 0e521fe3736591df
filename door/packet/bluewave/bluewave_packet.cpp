// Writing the Blue Wave mail packet.
#include "door/packet/bluewave/bluewave_packet.h"

#include <algorithm>
#include <array>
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

constexpr size_t kWriteChunk = 64 * 1024;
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
  std::array<char, 19> text_{};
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

class BlueWavePacketWriter : public PacketWriter {
 public:
  explicit BlueWavePacketWriter(const PacketInput& in)
      : in_(in), tags_(in.config, in.areas), id_(in.config.BbsId) {
    pending_.reserve(2 * kWriteChunk);
  }

  void Begin() override;
  bool AddMessage(const PacketMessage& message) override;
  void AddArea(const PacketArea& area) override { areas_.push_back(area); }
  void Finish(bool wanted) override;

 private:
  void AppendLine(std::string_view line) {
    text_.append(line);
    text_.push_back('\r');
  }
  uint16_t AreaFlags(const PacketArea& area) const;
  void WriteIndexes();
  void WriteAreaList();
  void FlushText();
  void WriteFile(const std::string& name, const uint8_t* bytes, size_t n);

  const PacketInput& in_;
  const AreaTags tags_;
  const std::string& id_;
  std::vector<PacketArea> areas_;
  // Each area's message headers, written grouped by area at the end.
  PerArea<std::vector<uint8_t>> headers_;
  std::unique_ptr<File> dat_;
  uint64_t dat_size_ = 0;
  // The text of the message being assembled, and texts not yet written.
  std::string text_;
  std::string pending_;
};

void BlueWavePacketWriter::Begin() {
  CheckIo(in_.host.env.Create(in_.work_dir + id_ + ".DAT", &dat_),
          "Error rewriting " + id_ + ".Dat");
  in_.progress.Line("");
}

bool BlueWavePacketWriter::AddMessage(const PacketMessage& m) {
  const HudsonMsgHdr& h = m.header;
  const RaMessageArea& area = in_.areas.Area(m.area);
  text_.assign(1, ' ');
  MessageLineSplitter lines([&](std::string_view line) {
    const std::optional<std::string> named = NetStatusOriginLine(line, m.net_status);
    AppendLine(named ? std::string_view(*named) : line);
  });
  lines.Put(m.text);
  lines.Finish();
  if (AddsTearLines(h, area, m.net_status)) {
    AppendLine("---");
    AppendLine(TearOriginLine(area));
  }
  if (dat_size_ + text_.size() > kMaxDatSize) return false;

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
                  .text_length = static_cast<uint32_t>(text_.size()),
                  .flags = MessageFlags(h, netmail)};
  if (netmail) {
    fti.orig_zone = h.OrigZone;
    fti.orig_net = h.OrigNet;
    fti.orig_node = h.OrigNode;
  }
  std::vector<uint8_t>& headers = headers_[m.area];
  headers.resize(headers.size() + kBwFtiSize);
  EncodeBwFtiHeader(fti, headers.data() + headers.size() - kBwFtiSize);

  pending_.append(text_);
  dat_size_ += text_.size();
  if (pending_.size() >= kWriteChunk) FlushText();
  return true;
}

void BlueWavePacketWriter::FlushText() {
  if (pending_.empty()) return;
  CheckIo(dat_->Write(pending_.data(), pending_.size()), "Error writing " + id_ + ".Dat");
  pending_.clear();
}

void BlueWavePacketWriter::Finish(bool wanted) {
  FlushText();
  CheckIo(dat_->Close(), "Error closing " + id_ + ".Dat");
  dat_.reset();
  if (wanted) {
    WriteIndexes();
    AddPacketExtras(in_);
  }
  // Last: the area list names the screens the extras brought in.
  WriteAreaList();
}

void BlueWavePacketWriter::WriteFile(const std::string& name, const uint8_t* bytes, size_t n) {
  std::unique_ptr<File> file;
  CheckIo(in_.host.env.Create(in_.work_dir + name, &file), "Error rewriting " + name);
  if (n > 0) CheckIo(file->Write(bytes, n), "Error writing " + name);
  CheckIo(file->Close(), "Error closing " + name);
}

// The headers of each area with messages, in area order, and an index entry pointing at its first
// header for each such area and each area the caller takes, in the same order: a reader matches
// index entries to the area list going forward only, and takes an area without one for an area
// the caller has left (its offline configuration would drop it).
void BlueWavePacketWriter::WriteIndexes() {
  std::vector<uint8_t> fti;
  std::vector<uint8_t> mix;
  for (const PacketArea& a : areas_) {
    const std::vector<uint8_t>& headers = headers_[a.number];
    if (headers.empty() && !a.selected) continue;
    const auto entry =
        EncodeBwMixEntry({.number = NumberText(a.number),
                          .total = static_cast<uint16_t>(headers.size() / kBwFtiSize),
                          .personal = a.personal,
                          .first_header = static_cast<uint32_t>(fti.size())});
    mix.insert(mix.end(), entry.begin(), entry.end());
    fti.insert(fti.end(), headers.begin(), headers.end());
  }
  WriteFile(id_ + ".FTI", fti.data(), fti.size());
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
