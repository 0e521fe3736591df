// The export: scans of the message index and the to-index, the selection rules, and the two
// packet forms.
#include "door/packet/message_export.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/packet/control_files.h"
#include "door/packet/message_lines.h"
#include "door/packet/new_files.h"
#include "door/packet/packet_index.h"
#include "door/packet/packet_lists.h"
#include "door/packet/qwk_message.h"
#include "door/packet/screens.h"
#include "door/packet/text_file_writer.h"
#include "door/packet/text_packet.h"

namespace jolto {
namespace {

// Turns the caller's settings and the message base into a finished packet and, after the download,
// marks the exported mail as received. Control goes from the packet form to a scan of the message
// index, then, for callers who want it, to a scan of the to-index. Both scans hand record
// positions to one export step, which reads the header, applies the selection rules and updates
// counters, pointers and index lists together. The control and index files are written from those
// totals, so they come after the scans. Lowered limits and advanced pointers go into the result,
// while the input keeps its own values.
constexpr size_t kIndexChunk = 100;
constexpr size_t kToIdxChunk = 200;
// Only the flag list stops at this number. Mail to the caller beyond the 200th is still exported,
// but is not marked received after the download.
constexpr size_t kMaxFlagged = 200;
constexpr size_t kWriteChunk = 64 * 1024;
// The running block count is stored in 16 bits, so this is the highest total it can hold.
constexpr uint32_t kMaxPacketBlocks = std::numeric_limits<uint16_t>::max();
constexpr int kAreas = PerArea<bool>::kAreas;

// name upper-cased equals upper, without building the upper-cased copy: the export compares
// two names of every message it looks at.
bool IsName(const std::string& name, const std::string& upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Only name is folded, so upper must already be upper-case; a lower-case letter in it would
    // never match.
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

// One packet's export: its counters and lists, the message being assembled and the open
// packet file.
class PacketBuilder {
 public:
  // QueueBlocks() flushes after adding, so the buffer can briefly hold almost a full write chunk
  // plus one message of the largest size. Reserving that sum keeps it from growing during the
  // export.
  explicit PacketBuilder(const PacketInput& in) : in_(in), scan_(in.base) {
    lists_.IndexList.reserve(PacketLists::kMaxIndexEntries);
    pending_blocks_.reserve(kWriteChunk + kMaxMessageBlocks * kQwkBlockSize);
  }

  PacketResult BuildPacket();

 private:
  enum class Scan { kMain, kPersonal };

  void BuildQwkPacket();
  void BuildTextPacket();
  void CopyExtras();
  void ExportMessages();
  void ScanPersonalMail();
  void ExportMessage(uint32_t record, Scan scan, int16_t index_number);
  bool Skipped(const HudsonMsgHdr& header, int area, bool net_status, Scan scan) const;
  void AssembleQwkMessage(const HudsonMsgHdr& header, int area, bool net_status,
                          const std::string& text);
  // The lines that give an extended reader each field the header block cut (the names as the
  // base holds them, not upper-cased), then an empty line; nothing when none was cut.
  void AppendFullFields(const QwkHeader& q);
  void WriteTextMessage(const HudsonMsgHdr& header, int area, bool net_status,
                        const std::string& text);
  void WriteNetStatusBlocks();
  // MESSAGES.DAT is written in large pieces: one write per message would cost a system call
  // for every few hundred bytes.
  void QueueBlocks(const uint8_t* bytes, size_t n);
  void FlushBlocks();
  uint16_t MaxMsgs() const;
  // No further message can be taken, so the scans may end: what they would still read could
  // only be skipped.
  bool Full() const { return packet_full_ || result_.ExportedCount >= MaxMsgs(); }
  bool AddsTearLines(const HudsonMsgHdr& header, int area, bool net_status) const;
  std::string TearOriginLine(int area) const;

  // Held by reference, so the input must outlive the builder. The free BuildPacket() uses the
  // builder within a single call and so keeps to this.
  const PacketInput& in_;
  // user_ refers into this object, so the record is assigned in place and the result is moved out
  // only as the last step.
  PacketResult result_;
  // The caller's record as result_ holds it, limits lowered.
  const UserRecord& user_ = result_.User;
  // One pass over the base per packet.
  MessageBaseScan scan_;
  PacketLists lists_;
  // The text of the message being exported; kept so that its memory is reused.
  std::string text_;
  QwkMessageBuffer message_;
  std::unique_ptr<File> messages_dat_;
  std::vector<uint8_t> pending_blocks_;
  TextFileWriter text_file_{4096};
  // Runs from 1 to 5. The fifth main-scan message since the last progress line takes it to 6,
  // which prints a line and sets it back to 1.
  int progress_ = 1;
  // The packet cannot take the next message; both scans end.
  bool packet_full_ = false;
  // An extended (QWKE) packet: TOREADER.EXT, and the fields the header cuts given whole.
  const bool extended_ = QwkeActive(in_.config, in_.user);
};

}  // namespace

// Copies the caller's record first and then lowers its limits to the sysop's, so every later check
// through user_ sees the smaller value: 50 for the caller and 3 for the sysop gives 3. A mail type
// that is neither QWK nor text returns zero counts and creates no file.
PacketResult PacketBuilder::BuildPacket() {
  UserRecord& user = result_.User;
  user = in_.user;
  user.MaxMsgs = std::min(user.MaxMsgs, in_.config.MaxMsgs);
  user.MaxMsgsPerConf = std::min(user.MaxMsgsPerConf, in_.config.MaxMsgsPerConf);
  // The pointers start from the working copy and are only raised from there. The scan compares
  // against last_read_base instead, so raising them does not change which messages are chosen.
  result_.LastReadNext = in_.last_read_next;

  switch (user.MailType) {
    case UserRecord::kMailQwk:
      BuildQwkPacket();
      break;
    case UserRecord::kMailText:
      BuildTextPacket();
      break;
    default:
      in_.io.SendLine("Unsupported Mail Type");
      break;
  }
  return std::move(result_);
}

void PacketBuilder::BuildQwkPacket() {
  WriteDoorId(in_.host.env, in_.work_dir);
  CheckIo(in_.host.env.Create(in_.work_dir + "MESSAGES.DAT", &messages_dat_),
          "Error rewriting Messages.Dat");
  QwkBlock header = PacketHeaderBlock();
  QueueBlocks(header.data(), header.size());
  // The packet header takes block 1, so the first message starts at block 2.
  lists_.BlocksWritten = 1;

  in_.io.SendLine("");
  ExportMessages();
  // The net-status blocks go straight to the file, so the queued messages must be written out
  // before them.
  FlushBlocks();
  // Only now are the packet's areas known: the conference list must name each of them.
  WriteControlDat(in_, result_.AreaExportCount);
  if (extended_) WriteToReaderExt(in_, result_.AreaExportCount);

  // An empty packet the caller did not ask for still has its MESSAGES.DAT header, CONTROL.DAT and
  // DOOR.ID, but gets no indexes, net-status blocks, screens or lists.
  bool wanted = result_.ExportedCount > 0 || user_.RecvEmptyPackets();
  if (wanted) {
    WriteIndexes(in_.host.env, in_.io, in_.work_dir, lists_, result_.AreaExportCount);
    WriteNetStatusBlocks();
  }
  CheckIo(messages_dat_->Close(), "Error closing Messages.Dat");
  messages_dat_.reset();
  if (wanted) CopyExtras();
}

void PacketBuilder::BuildTextPacket() {
  CheckIo(text_file_.Create(in_.host.env, in_.work_dir + in_.config.BbsId + ".TXT"),
          "Error rewriting " + in_.config.BbsId + ".Txt");
  ExportMessages();
  if (result_.ExportedCount > 0 || user_.RecvEmptyPackets()) CopyExtras();
  // A buffered write that failed is reported here, as the text file's close reports it.
  CheckIo(text_file_.Close(), "Error closing Text File");
}

void PacketBuilder::CopyExtras() {
  ScreenCopy copy{in_.host,     in_.io,           in_.config, user_, in_.bbs.Config.DisplayFileDir,
                  in_.work_dir, in_.io.UsesAnsi()};
  CopyScreens(copy);
  CopyBulletins(copy, in_.send_help_file);
  BuildNewFilesList(NewFilesInput{in_.host, in_.io, in_.config, in_.bbs, user_,
                                  in_.exit_info.ExitUser, in_.work_dir, in_.spinner});
}

// Writes nothing when no area has net status. Otherwise the blocks follow the last message
// directly, and they are not added to BlocksWritten, so the packet's block limit does not count
// them.
void PacketBuilder::WriteNetStatusBlocks() {
  PerArea<bool> net;
  bool any = false;
  for (int area = 1; area <= kAreas; ++area) {
    net[area] = NetStatusArea(in_.config, user_, area);
    any = any || net[area];
  }
  if (!any) return;
  for (const QwkBlock& block : NetStatusBlocks(net)) {
    CheckIo(messages_dat_->Write(block.data(), block.size()), "Error writing netstatus block");
  }
}

void PacketBuilder::QueueBlocks(const uint8_t* bytes, size_t n) {
  pending_blocks_.insert(pending_blocks_.end(), bytes, bytes + n);
  // A message is never split between two writes, because the size is looked at only after the
  // whole of it has been added.
  if (pending_blocks_.size() >= kWriteChunk) FlushBlocks();
}

void PacketBuilder::FlushBlocks() {
  if (pending_blocks_.empty()) return;
  CheckIo(messages_dat_->Write(pending_blocks_.data(), pending_blocks_.size()),
          "Error writing Rep buffer");
  pending_blocks_.clear();
}

// The index list is the second bound: limits of 3000 for both caller and sysop still give 2000.
// The cast loses nothing, since the smaller value is at most that size.
uint16_t PacketBuilder::MaxMsgs() const {
  return static_cast<uint16_t>(std::min<size_t>(user_.MaxMsgs, PacketLists::kMaxIndexEntries));
}

void PacketBuilder::ExportMessages() {
  CallerIo& io = in_.io;
  io.SetColors(11, 0);
  if (io.UsesAnsi()) io.ClearScreen();
  io.SetColors(11, 0);
  io.SendLine("Exporting Messages");
  io.SendNewLine();
  io.SendLine("Number Exported");
  io.SendNewLine();
  progress_ = 1;

  std::vector<HudsonMsgIdx> chunk;
  chunk.reserve(kIndexChunk);
  uint32_t first = 0;
  while (io.State().OnlineFlag && !Full()) {
    // The chunk may come back shorter than asked for; an empty one means the end of the index.
    scan_.ReadIndexChunk(first, kIndexChunk, &chunk, kExportIndexTexts);
    if (chunk.empty()) break;
    for (size_t i = 0; i < chunk.size() && !Full(); ++i) {
      const HudsonMsgIdx& entry = chunk[i];
      if (!ValidArea(entry.Area)) continue;
      // A deleted message has -1 as its index number, which lies above no pointer, so it drops out
      // here without a check of its own.
      if (entry.MsgNumber > in_.last_read_base[entry.Area] && in_.area_selected[entry.Area]) {
        // The record is the position in the index counted from 0, not the message number. The
        // header and to-index are read by the same position.
        ExportMessage(first + static_cast<uint32_t>(i), Scan::kMain, entry.MsgNumber);
      }
    }
    // Advancing by the entries actually read keeps the positions right after a short chunk.
    first += static_cast<uint32_t>(chunk.size());
    if (!io.State().CommandLineMode) io.CheckOnline();
  }

  io.SendNewLine();
  io.SendNewLine();
  // Printed before the personal scan, so mail found there is not part of this number.
  io.SendLine(NumberText(result_.ExportedCount) + " Messages exported");
  if (user_.ScanAllAreas()) ScanPersonalMail();
}

// Walks the to-index in blocks of 200 names and looks up the message index only where the name is
// the caller's. Last-read pointers are neither consulted nor moved, so old mail in an area that is
// not selected is found too.
void PacketBuilder::ScanPersonalMail() {
  CallerIo& io = in_.io;
  io.SendNewLine();
  io.SendLine("Searching for messages to you");
  io.SendNewLine();

  std::unique_ptr<File> toidx;
  if (!OpenWithRetry(in_.host.env, in_.bbs.MessageBaseDir + "MSGTOIDX.BBS", OpenMode::kRead,
                     ShareMode::kDenyNone, in_.host.retry, &toidx)) {
    FatalError("Error resetting MsgToIdx.Bbs");
  }
  std::vector<uint8_t> buffer(kToIdxChunk * HudsonMsgToIdx::kSize);
  std::vector<HudsonMsgIdx> entry;
  uint32_t first = 0;
  while (io.State().OnlineFlag && !Full()) {
    size_t got = ReadFull(*toidx, buffer.data(), buffer.size(), "Error reading MsgToIdx.Bbs");
    // The division drops an incomplete record at the end of the file.
    size_t names = got / HudsonMsgToIdx::kSize;
    for (size_t i = 0; i < names && !Full(); ++i) {
      HudsonMsgToIdx name = HudsonMsgToIdx::Decode(buffer.data() + i * HudsonMsgToIdx::kSize);
      if (!IsName(name.ToName, in_.caller_name_upper)) continue;
      uint32_t record = first + static_cast<uint32_t>(i);
      scan_.ReadIndexChunk(record, 1, &entry, kPersonalIndexTexts);
      // The entry can be missing when the message index is shorter than the to-index. The area
      // check has to come before area_selected is indexed below.
      if (entry.empty() || entry[0].MsgNumber == -1 || !ValidArea(entry[0].Area)) continue;
      // Selected areas belong to the main scan; taking them here as well could put a message in
      // the packet twice.
      if (!in_.area_selected[entry[0].Area]) {
        ExportMessage(record, Scan::kPersonal, entry[0].MsgNumber);
      }
    }
    first += static_cast<uint32_t>(names);
    io.CheckOnline();
    // A short block is the last one. If the file ends exactly on a block boundary, the next read
    // gives 0 bytes and ends the loop here.
    if (got < buffer.size()) break;
  }
  CheckIo(toidx->Close(), "Error closing MsgToIdx.Bbs");
  io.SendNewLine();
}

// Returns true when the message must stay out. It changes nothing, so a skipped message leaves
// pointers and counters alone. The scan matters to one rule only: the personal scan refuses mail
// already received, while the main scan takes it.
bool PacketBuilder::Skipped(const HudsonMsgHdr& h, int area, bool net_status, Scan scan) const {
  const UserRecord& user = user_;
  const std::string& caller = in_.caller_name_upper;
  if ((h.MsgAttr & kMsgDeleted) != 0) return true;
  if (!user.RecvOwnMsgs) {
    // Numbers above start_high_msg were posted during this run. This rule holds in net-status
    // areas as well, unlike the one for the caller's own messages below.
    if (h.MsgNumber > in_.start_high_msg) return true;
    if (IsName(h.FromName, caller) && !net_status) return true;
  }
  // Private mail between other people needs the area's sysop level and flags, or net status in
  // that area.
  if ((h.MsgAttr & kMsgPrivate) != 0 && !IsName(h.ToName, caller) && !IsName(h.FromName, caller)) {
    const RaMessageArea& a = in_.areas.Area(area);
    const RaUser& u = in_.exit_info.ExitUser;
    if (!MeetsAccess(u.SecurityLevel, u.AccessFlags, a.SysopSecurity, a.SysopFlags) &&
        !net_status) {
      return true;
    }
  }
  if (result_.ExportedCount >= MaxMsgs()) return true;
  if (scan == Scan::kPersonal && (h.MsgAttr & kMsgReceived) != 0) return true;
  // A full area skips only its own messages and the scan goes on, because later entries may belong
  // to areas with room left.
  return result_.AreaExportCount[area] >= user.MaxMsgsPerConf;
}

// Takes one record through header, selection, text and output. Everything that can turn the
// message away comes before the first counter changes, so a message left out cannot move a pointer
// or leave an index entry behind.
void PacketBuilder::ExportMessage(uint32_t record, Scan scan, int16_t index_number) {
  PacketResult& r = result_;
  HudsonMsgHdr h;
  // A message that cannot be read whole (the scan has said so locally) is passed over.
  if (!scan_.ReadHeader(record, &h, kExportHeaderTexts)) return;
  int area = h.Area;
  // A header naming no area 1..200 belongs to no conference a reader could show.
  if (!ValidArea(area)) return;
  bool net_status = NetStatusArea(in_.config, user_, area);
  if (Skipped(h, area, net_status, scan)) return;

  std::string& text = text_;
  scan_.ReadMessageText(h, &text, kExportTextTexts);
  bool qwk = user_.MailType == UserRecord::kMailQwk;
  if (qwk) {
    AssembleQwkMessage(h, area, net_status, text);
    // The size is known only once the message is assembled. With 65,401 blocks written, another
    // 300 would make 65,701, so the message is dropped whole and its pointer stays below it for
    // the next packet.
    if (lists_.BlocksWritten + message_.Blocks() > kMaxPacketBlocks) {
      packet_full_ = true;
      return;
    }
  }

  bool to_caller = IsName(h.ToName, in_.caller_name_upper);
  if (to_caller && (h.MsgAttr & kMsgReceived) == 0 && r.FlagList.size() < kMaxFlagged) {
    r.FlagList.push_back(record);
  }
  ++r.ExportedCount;
  if (scan == Scan::kMain) {
    // The header's area can differ from the index entry's, so the selection is checked again for
    // the area whose pointer would move. The pointer only rises, whatever order the base holds the
    // numbers in.
    if (h.MsgNumber > r.LastReadNext[area] && in_.area_selected[area]) {
      r.LastReadNext[area] = h.MsgNumber;
    }
    if (++progress_ > 5) {
      progress_ = 1;
      bool ansi = in_.io.UsesAnsi();
      in_.io.SendStr(in_.spinner.Next(ansi) + (ansi ? AnsiColorString(15, 0) : "") + " " +
                     NumberText(r.ExportedCount));
    }
  } else {
    in_.io.SendLine("Message #" + NumberText(index_number) + " Found");
  }
  ++r.AreaExportCount[area];
  // Block numbers count from 1, so the message starts one past the blocks already written.
  IndexEntry entry{static_cast<uint32_t>(lists_.BlocksWritten) + 1, static_cast<uint16_t>(area)};
  lists_.IndexList.push_back(entry);
  if (to_caller) {
    // The count goes on past the size of the personal list, so it can be larger than the number of
    // entries.
    ++lists_.PersonalCount;
    if (lists_.PersonalIndexList.size() < PacketLists::kMaxPersonalEntries) {
      lists_.PersonalIndexList.push_back(entry);
    }
  }

  if (qwk) {
    message_.Finish();
    QueueBlocks(message_.Bytes().data(), message_.Bytes().size());
    // The cast keeps the value because the limit check held the sum to 65,535 or less. That relies
    // on Blocks() giving the same count before and after Finish().
    lists_.BlocksWritten = static_cast<uint16_t>(lists_.BlocksWritten + message_.Blocks());
  } else {
    WriteTextMessage(h, area, net_status, text);
  }
}

// Applies to locally entered messages in net-status areas whose own setting does not already add
// an origin line; otherwise the message would carry two.
bool PacketBuilder::AddsTearLines(const HudsonMsgHdr& h, int area, bool net_status) const {
  return net_status && (h.MsgAttr & kMsgLocal) != 0 && !in_.areas.Area(area).AddOriginLine();
}

std::string PacketBuilder::TearOriginLine(int area) const {
  // The space after each \xFE also ends the hex escape; a following hex digit would be read as
  // part of it.
  return " \xFE JOLTO \xFE " + in_.areas.Area(area).OriginLine;
}

// Fills message_ in the order a reader shows it: header block, full fields, netmail subject, text,
// tear lines. Begin() comes first and Finish() is left to the caller, which may still drop the
// message for lack of room.
void PacketBuilder::AssembleQwkMessage(const HudsonMsgHdr& h, int area, bool net_status,
                                       const std::string& text) {
  bool netmail = in_.areas.Area(area).AreaType == kNetmailArea;
  QwkHeader q;
  q.Private = (h.MsgAttr & kMsgPrivate) != 0;
  q.Received = (h.MsgAttr & kMsgReceived) != 0;
  q.MsgNumber = static_cast<int16_t>(h.MsgNumber);
  q.PostDate = h.PostDate;
  q.PostTime = h.PostTime;
  q.ToName = h.ToName;
  q.FromName = h.FromName;
  // Declared outside the if so that it lives to the end of the method, as q.Subject is set from a
  // view of it.
  std::string address;
  if (netmail) {
    address =
        "@" + NumberText(h.OrigZone) + ":" + NumberText(h.OrigNet) + "/" + NumberText(h.OrigNode);
  }
  q.Subject = netmail ? std::string_view(address) : std::string_view(h.Subject);
  q.ReplyTo = h.ReplyTo;
  q.Area = static_cast<uint8_t>(area);
  q.NetStatus = net_status;
  message_.Begin(EncodeQwkHeader(q));
  if (extended_) AppendFullFields(q);
  // The header's subject holds the sender's address here, so the real subject becomes a text line.
  // The cut at 71 leaves 65 characters after the 6 of the label.
  if (netmail) message_.AppendLine(("Subj: " + h.Subject).substr(0, 71));

  MessageLineSplitter lines(
      [&](std::string_view line) { message_.AppendTextLine(line, net_status); });
  lines.Put(text);
  // Must come before the tear lines, so that any text the splitter still holds goes out ahead of
  // them.
  lines.Finish();
  if (AddsTearLines(h, area, net_status)) {
    message_.AppendLine("---");
    message_.AppendLine(TearOriginLine(area));
  }
}

void PacketBuilder::AppendFullFields(const QwkHeader& q) {
  bool any = false;
  for (const auto& [label, field] : {std::pair{"To: ", q.ToName}, std::pair{"From: ", q.FromName},
                                     std::pair{"Subject: ", q.Subject}}) {
    // A field of exactly the header width fits and is not repeated. For netmail the field tested
    // is the address, so the real subject is not given here.
    if (field.size() <= kQwkNameWidth) continue;
    message_.AppendLine(std::string(label) + std::string(field));
    any = true;
  }
  if (any) message_.AppendLine("");
}

void PacketBuilder::WriteTextMessage(const HudsonMsgHdr& h, int area, bool net_status,
                                     const std::string& text) {
  auto write = [&](std::string_view line) {
    IgnoreStatus(text_file_.WriteLine(line), "a failed write is kept and reported at the close");
  };
  for (const std::string& line : TextHeaderLines(h, in_.areas.Area(area).AreaName, area)) {
    write(line);
  }
  MessageLineSplitter lines(write);
  lines.Put(text);
  lines.Finish();
  // The reader of a text packet sees the same lines a QWK reader would.
  if (AddsTearLines(h, area, net_status)) {
    write("---");
    write(TearOriginLine(area));
  }
}

PacketResult BuildPacket(const PacketInput& in) {
  return PacketBuilder(in).BuildPacket();
}

// Works on record positions and judges the header and the to-index separately, so one can be
// marked while the other is refused. Each mismatch is shown and followed by a half-second pause.
void FlagMailReceived(CallerIo& io, MessageBase& base, const std::string& caller_name_upper,
                      const std::vector<uint32_t>& flag_list) {
  io.SendNewLine();
  io.SetColor(15);
  if (!flag_list.empty()) io.SendLine("Flagging your messages as received");
  for (uint32_t record : flag_list) {
    HudsonMsgHdr h;
    base.ReadHeader(record, &h, kFlagHeaderTexts);
    if (!IsName(h.ToName, caller_name_upper)) {
      io.SendLine("MsgHdr to be flagged does not match!");
      io.PauseMs(500);
    } else {
      io.SendLine("Message #" + NumberText(h.MsgNumber) + " Flagged");
      base.MarkHeaderReceived(record);
    }
    HudsonMsgToIdx to;
    base.ReadToIdx(record, &to, kFlagToIdxTexts);
    if (IsName(to.ToName, caller_name_upper)) {
      // A to-index name that already reads as received is passed over silently by the branch
      // below, since there is nothing left to mark.
      base.MarkToIdxReceived(record);
    } else if (to.ToName != kReceivedToName) {
      io.SendLine("MsgToIdx to be flagged does not match!");
      io.PauseMs(500);
    }
  }
}

}  // namespace jolto
