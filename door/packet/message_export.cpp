// The export: scans of the message index and the to-index, and the selection rules.
#include "door/packet/message_export.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/packet/packet_forms.h"
#include "door/packet/packet_writer.h"

namespace jolto {
namespace {

constexpr size_t kIndexChunk = 100;
constexpr size_t kToIdxChunk = 200;
constexpr size_t kMaxFlagged = 200;
constexpr int kAreas = PerArea<bool>::kAreas;

// name upper-cased equals upper, without building the upper-cased copy: the export compares
// two names of every message it looks at.
bool IsName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperChar(name[i]) != upper[i]) return false;
  }
  return true;
}

// Area numbers read from the base index the PerArea tables, so each one has to pass this check
// before it is used as an index.
bool ValidArea(int area) {
  return area >= 1 && area <= kAreas;
}

// Reads until the buffer is full or the file ends.
size_t ReadFull(File& file, uint8_t* buf, size_t n, const std::string& error_text) {
  // A read may return less than was asked for without the file being at its end, so a result below
  // n means end of file only because of this loop.
  size_t held = 0;
  while (held < n) {
    size_t got = 0;
    CheckIo(file.Read(buf + held, n - held, &got), error_text);
    if (got == 0) break;
    held += got;
  }
  return held;
}

// One packet's export: the counts, the pointers and the flag list, and the writer that gets
// the messages.
class PacketBuilder {
 public:
  PacketBuilder(const PacketInput& in, PacketWriter& writer, PacketResult& result)
      : in_(in), writer_(writer), result_(result), scan_(in.base) {}

  void Build();

 private:
  enum class Scan { kMain, kPersonal };

  void ExportMessages();
  void ScanPersonalMail();
  void ExportMessage(uint32_t record, Scan scan, int16_t index_number);
  // The packet or the area has taken all it may: in a long scan that passes over most headers,
  // so it is asked first.
  bool NoRoom(int area) const;
  // header holds the numbers; its names are read from the record.
  bool Skipped(const HudsonMsgHdr& header, const uint8_t* record, int area, bool net_status,
               Scan scan) const;
  void Count(const HudsonMsgHdr& header, uint32_t record, int area, bool to_caller, Scan scan,
             int16_t index_number);
  void ListConferences();
  uint16_t MaxMsgs() const;
  // No further message can be taken, so the scans may end: what they would still read could
  // only be skipped.
  bool Full() const { return packet_full_ || result_.exported_count >= MaxMsgs(); }

  const PacketInput& in_;
  PacketWriter& writer_;
  PacketResult& result_;
  // The caller's record as result_ holds it, limits lowered.
  const UserRecord& user_ = result_.user;
  Progress& progress_ = in_.progress;
  // One pass over the base per packet.
  MessageBaseScan scan_;
  PerArea<uint16_t> personal_count_;
  // The header and text of the message being looked at; kept so that their memory is reused.
  HudsonMsgHdr header_;
  std::string text_;
  int progress_step_ = 1;
  // The packet cannot take the next message; both scans end.
  bool packet_full_ = false;
};

}  // namespace

void PacketBuilder::Build() {
  writer_.Begin();
  ExportMessages();
  ListConferences();
  writer_.Finish(result_.exported_count > 0 || user_.RecvEmptyPackets());
}

uint16_t PacketBuilder::MaxMsgs() const {
  return static_cast<uint16_t>(std::min<size_t>(user_.MaxMsgs, kMaxPacketMessages));
}

void PacketBuilder::ExportMessages() {
  progress_.Colours(11, 0);
  progress_.ClearScreen();
  progress_.Colours(11, 0);
  progress_.Line("Exporting Messages");
  progress_.Line("");
  progress_.Line("Number Exported");
  progress_.Line("");
  progress_step_ = 1;

  std::vector<HudsonMsgIdx> chunk;
  chunk.reserve(kIndexChunk);
  uint32_t first = 0;
  while (progress_.Online() && !Full()) {
    scan_.ReadIndexChunk(first, kIndexChunk, &chunk, kExportIndexTexts);
    if (chunk.empty()) break;
    for (size_t i = 0; i < chunk.size() && !Full(); ++i) {
      const HudsonMsgIdx& entry = chunk[i];
      if (!ValidArea(entry.Area)) continue;
      if (entry.MsgNumber > in_.last_read_base[entry.Area] && in_.area_selected[entry.Area]) {
        ExportMessage(first + static_cast<uint32_t>(i), Scan::kMain, entry.MsgNumber);
      }
    }
    first += static_cast<uint32_t>(chunk.size());
    if (!in_.command_line_mode) progress_.CheckOnline();
  }

  progress_.Line("");
  progress_.Line("");
  progress_.Line(NumberText(result_.exported_count) + " Messages exported");
  if (user_.ScanAllAreas()) ScanPersonalMail();
}

void PacketBuilder::ScanPersonalMail() {
  progress_.Line("");
  progress_.Line("Searching for messages to you");
  progress_.Line("");

  std::unique_ptr<File> toidx;
  if (!OpenWithRetry(in_.host.env, in_.bbs.MessageBaseDir + "MSGTOIDX.BBS", OpenMode::kRead,
                     ShareMode::kDenyNone, in_.host.retry, &toidx)) {
    FatalError("Error resetting MsgToIdx.Bbs");
  }
  std::vector<uint8_t> buffer(kToIdxChunk * HudsonMsgToIdx::kSize);
  std::vector<HudsonMsgIdx> entry;
  uint32_t first = 0;
  while (progress_.Online() && !Full()) {
    size_t got = ReadFull(*toidx, buffer.data(), buffer.size(), "Error reading MsgToIdx.Bbs");
    size_t names = got / HudsonMsgToIdx::kSize;
    for (size_t i = 0; i < names && !Full(); ++i) {
      HudsonMsgToIdx name = HudsonMsgToIdx::Decode(buffer.data() + i * HudsonMsgToIdx::kSize);
      if (!IsName(name.ToName, in_.caller_name_upper)) continue;
      uint32_t record = first + static_cast<uint32_t>(i);
      scan_.ReadIndexChunk(record, 1, &entry, kPersonalIndexTexts);
      if (entry.empty() || entry[0].MsgNumber == -1 || !ValidArea(entry[0].Area)) continue;
      if (!in_.area_selected[entry[0].Area]) {
        ExportMessage(record, Scan::kPersonal, entry[0].MsgNumber);
      }
    }
    first += static_cast<uint32_t>(names);
    progress_.CheckOnline();
    if (got < buffer.size()) break;
  }
  CheckIo(toidx->Close(), "Error closing MsgToIdx.Bbs");
  progress_.Line("");
}

bool PacketBuilder::Skipped(const HudsonMsgHdr& h, const uint8_t* record, int area, bool net_status,
                            Scan scan) const {
  const UserRecord& user = user_;
  const std::string& caller = in_.caller_name_upper;
  if ((h.MsgAttr & kMsgDeleted) != 0) return true;
  if (scan == Scan::kPersonal && (h.MsgAttr & kMsgReceived) != 0) return true;
  const std::string_view from = HudsonMsgHdr::FromNameIn(record);
  if (!user.RecvOwnMsgs) {
    if (h.MsgNumber > in_.start_high_msg) return true;
    if (IsName(from, caller) && !net_status) return true;
  }
  if ((h.MsgAttr & kMsgPrivate) != 0 && !IsName(HudsonMsgHdr::ToNameIn(record), caller) &&
      !IsName(from, caller)) {
    const RaMessageArea& a = in_.areas.Area(area);
    const RaUser& u = in_.exit_info.ExitUser;
    return !MeetsAccess(u.SecurityLevel, u.AccessFlags, a.SysopSecurity, a.SysopFlags) &&
           !net_status;
  }
  return false;
}

bool PacketBuilder::NoRoom(int area) const {
  return result_.exported_count >= MaxMsgs() ||
         result_.area_export_count[area] >= user_.MaxMsgsPerConf;
}

void PacketBuilder::ExportMessage(uint32_t record, Scan scan, int16_t index_number) {
  HudsonMsgHdr& h = header_;
  // A message that cannot be read whole (the scan has said so locally) is passed over. Most
  // headers are passed over by the rules, so the strings are decoded only of those taken.
  const uint8_t* header_record = scan_.ReadHeaderNumbers(record, &h, kExportHeaderTexts);
  if (header_record == nullptr) return;
  int area = h.Area;
  // A header naming no area 1..200 belongs to no conference a reader could show.
  if (!ValidArea(area) || NoRoom(area)) return;
  bool net_status = NetStatusArea(in_.config, user_, area);
  if (Skipped(h, header_record, area, net_status, scan)) return;
  h.DecodeStrings(header_record);

  scan_.ReadMessageText(h, &text_, kExportTextTexts);
  bool to_caller = IsName(h.ToName, in_.caller_name_upper);
  if (!writer_.AddMessage({h, text_, area, net_status, to_caller})) {
    packet_full_ = true;
    return;
  }
  Count(h, record, area, to_caller, scan, index_number);
}

void PacketBuilder::Count(const HudsonMsgHdr& h, uint32_t record, int area, bool to_caller,
                          Scan scan, int16_t index_number) {
  PacketResult& r = result_;
  if (to_caller && (h.MsgAttr & kMsgReceived) == 0 && r.flag_list.size() < kMaxFlagged) {
    r.flag_list.push_back(record);
  }
  ++r.exported_count;
  if (scan == Scan::kMain) {
    if (h.MsgNumber > r.last_read_next[area] && in_.area_selected[area]) {
      r.last_read_next[area] = h.MsgNumber;
    }
    if (++progress_step_ > 5) {
      progress_step_ = 1;
      progress_.Count(r.exported_count);
    }
  } else {
    progress_.Line("Message #" + NumberText(index_number) + " Found");
  }
  ++r.area_export_count[area];
  if (to_caller) ++personal_count_[area];
}

void PacketBuilder::ListConferences() {
  // Every area the caller may read and every area that holds a message of this packet (mail
  // found by the personal scan may come from any area): a reader shows no message of an area
  // its packet does not list.
  for (int area = 1; area <= kAreas; ++area) {
    if (!in_.area_available[area] && result_.area_export_count[area] == 0) continue;
    writer_.AddArea({area, in_.area_selected[area], in_.area_writable[area],
                     result_.area_export_count[area], personal_count_[area]});
  }
}

PacketResult BuildPacket(const PacketInput& in) {
  PacketResult result;
  UserRecord& user = result.user;
  user = in.user;
  user.MaxMsgs = std::min(user.MaxMsgs, in.config.MaxMsgs);
  user.MaxMsgsPerConf = std::min(user.MaxMsgsPerConf, in.config.MaxMsgsPerConf);
  result.last_read_next = in.last_read_next;

  const PacketForm* form = FindPacketForm(user.MailType);
  if (form == nullptr) {
    in.progress.Line("Unsupported Mail Type");
    return result;
  }
  // Every file of the packet is made in the run's own work directory, which nothing else
  // changes while the packet is built: its names need not be read for each file made.
  OwnDirectoryScope own(in.host.env, in.work_dir);
  std::unique_ptr<PacketWriter> writer = form->new_writer(in);
  PacketBuilder(in, *writer, result).Build();
  return result;
}

void FlagMailReceived(Progress& progress, MessageBase& base, const std::string& caller_name_upper,
                      const std::vector<uint32_t>& flag_list) {
  progress.Line("");
  progress.Colours(15, 0);
  if (!flag_list.empty()) progress.Line("Flagging your messages as received");
  for (uint32_t record : flag_list) {
    HudsonMsgHdr h;
    base.ReadHeader(record, &h, kFlagHeaderTexts);
    if (!IsName(h.ToName, caller_name_upper)) {
      progress.Line("MsgHdr to be flagged does not match!");
      progress.Pause(500);
    } else {
      progress.Line("Message #" + NumberText(h.MsgNumber) + " Flagged");
      base.MarkHeaderReceived(record);
    }
    HudsonMsgToIdx to;
    base.ReadToIdx(record, &to, kFlagToIdxTexts);
    if (IsName(to.ToName, caller_name_upper)) {
      base.MarkToIdxReceived(record);
    } else if (to.ToName != kReceivedToName) {
      progress.Line("MsgToIdx to be flagged does not match!");
      progress.Pause(500);
    }
  }
}

}  // namespace jolto
