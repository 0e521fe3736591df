// Writing the QWK packet.
#include "door/packet/qwk/qwk_packet.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/packet/message_lines.h"
#include "door/packet/packet_extras.h"
#include "door/packet/qwk/control_files.h"
#include "door/packet/qwk/headers_dat.h"
#include "door/packet/qwk/qwk_index.h"
#include "door/packet/qwk/qwk_message.h"
#include "door/qwk/headers_format.h"

namespace jolto {
namespace {

// Builds the packet's files in the work directory as messages are handed over one at a time. Begin
// opens MESSAGES.DAT and queues its first block, AddMessage assembles a message and records where
// it lands, and Finish writes what is still queued, then the control files, indexes and extras.
// The running block count ties these together: index entries, HEADERS.DAT offsets and the size
// limit are all worked out from it.
constexpr size_t kWriteChunk = 64 * 1024;
// BlocksWritten is 16 bits wide, so this limit keeps the sum in AddMessage from wrapping.
constexpr uint32_t kMaxPacketBlocks = std::numeric_limits<uint16_t>::max();
constexpr int kAreas = PerArea<bool>::kAreas;

class QwkPacketWriter : public PacketWriter {
 public:
  explicit QwkPacketWriter(const PacketInput& in)
      : in_(in), extended_(QwkeActive(in.config, in.user)) {
    // The writer exists only when HEADERS.DAT is wanted; later steps test headers_ instead of
    // asking the configuration again.
    if (HeadersDatActive(in.config, in.user)) {
      headers_.emplace(in.host.env, in.work_dir + kHeadersDatName, in.config.BbsId);
    }
    lists_.IndexList.reserve(PacketLists::kMaxIndexEntries);
    // Less than a chunk is pending before an append and a message adds at most kMaxMessageBlocks,
    // so the vector never has to grow.
    pending_blocks_.reserve(kWriteChunk + kMaxMessageBlocks * kQwkBlockSize);
  }

  void Begin() override;
  bool AddMessage(const PacketMessage& message) override;
  void AddArea(const PacketArea& area) override { conferences_.push_back(area); }
  void Finish(bool wanted) override;

 private:
  void Assemble(const PacketMessage& message);
  // The lines that give an extended reader each field the header block cut (the names as the
  // base holds them, not upper-cased), then an empty line; nothing when none was cut.
  void AppendFullFields(const QwkHeader& q);
  void WriteNetStatusBlocks();
  // MESSAGES.DAT is written in large pieces: one write per message would cost a system call
  // for every few hundred bytes.
  void QueueBlocks(const uint8_t* bytes, size_t n);
  void FlushBlocks();

  // Held by reference: the input must outlive the writer.
  const PacketInput& in_;
  // An extended (QWKE) packet: TOREADER.EXT, and the fields the header cuts given whole.
  const bool extended_;
  PacketLists lists_;
  PerArea<uint16_t> area_export_count_;
  std::vector<PacketArea> conferences_;
  QwkMessageBuffer message_;
  std::optional<HeadersDatWriter> headers_;
  std::unique_ptr<File> messages_dat_;
  std::vector<uint8_t> pending_blocks_;
};

void QwkPacketWriter::Begin() {
  WriteDoorId(in_.host.env, in_.work_dir);
  CheckIo(in_.host.env.Create(in_.work_dir + "MESSAGES.DAT", &messages_dat_),
          "Error rewriting Messages.Dat");
  QwkBlock header = PacketHeaderBlock();
  QueueBlocks(header.data(), header.size());
  // The packet's own block is block 1, which puts the first message's header at block 2.
  lists_.BlocksWritten = 1;
  in_.progress.Line("");
}

// The size is known only after assembly, so the message is built first and recorded only if it
// fits. A refused one leaves lists, counts and queue as they were. With messages of 300 blocks,
// 218 fit (1 + 218 * 300 = 65401), and one more would make 65701, over 65535.
bool QwkPacketWriter::AddMessage(const PacketMessage& m) {
  Assemble(m);
  if (lists_.BlocksWritten + message_.Blocks() > kMaxPacketBlocks) return false;

  IndexEntry entry{static_cast<uint32_t>(lists_.BlocksWritten) + 1, static_cast<uint16_t>(m.area)};
  lists_.IndexList.push_back(entry);
  ++area_export_count_[m.area];
  if (m.to_caller) {
    ++lists_.PersonalCount;
    if (lists_.PersonalIndexList.size() < PacketLists::kMaxPersonalEntries) {
      lists_.PersonalIndexList.push_back(entry);
    }
  }
  // Called only past the size check, so a refused message gets no section.
  if (headers_) headers_->TakeMessage();
  // Has to come before queueing, since it pads the last block and sets the count in the header.
  message_.Finish();
  QueueBlocks(message_.Bytes().data(), message_.Bytes().size());
  lists_.BlocksWritten = static_cast<uint16_t>(lists_.BlocksWritten + message_.Blocks());
  return true;
}

void QwkPacketWriter::Finish(bool wanted) {
  // The net-status blocks are written straight to the file, so the queued messages must be there
  // first or they would land behind them.
  FlushBlocks();
  WriteControlDat(in_, conferences_);
  if (extended_) WriteToReaderExt(in_, conferences_);
  if (wanted) {
    WriteIndexes(in_.host.env, in_.progress, in_.work_dir, lists_, area_export_count_);
    WriteNetStatusBlocks();
  }
  CheckIo(messages_dat_->Close(), "Error closing Messages.Dat");
  messages_dat_.reset();
  if (headers_) headers_->Close();
  if (wanted) AddPacketExtras(in_);
}

void QwkPacketWriter::Assemble(const PacketMessage& m) {
  const HudsonMsgHdr& h = m.header;
  const RaMessageArea& area = in_.areas.Area(m.area);
  const bool netmail = area.AreaType == kNetmailArea;
  QwkHeader q;
  q.Private = (h.MsgAttr & kMsgPrivate) != 0;
  q.Received = (h.MsgAttr & kMsgReceived) != 0;
  q.MsgNumber = static_cast<int16_t>(h.MsgNumber);
  q.PostDate = h.PostDate;
  q.PostTime = h.PostTime;
  q.ToName = h.ToName;
  q.FromName = h.FromName;
  std::string address;
  if (netmail) {
    address =
        "@" + NumberText(h.OrigZone) + ":" + NumberText(h.OrigNet) + "/" + NumberText(h.OrigNode);
  }
  // The subject is a view into address or the message header, so address has to live as long as q
  // is used.
  q.Subject = netmail ? std::string_view(address) : std::string_view(h.Subject);
  q.ReplyTo = h.ReplyTo;
  q.Area = static_cast<uint8_t>(m.area);
  q.NetStatus = m.net_status;
  message_.Begin(EncodeQwkHeader(q));
  if (extended_) AppendFullFields(q);
  // The header's subject field holds the sender's address in netmail, so the real subject opens
  // the text. The label takes 6 of the 71 characters, leaving 65 for the subject.
  if (netmail) message_.AppendLine(("Subj: " + h.Subject).substr(0, 71));

  MessageLineSplitter lines(
      [&](std::string_view line) { message_.AppendTextLine(line, m.net_status); });
  if (headers_) {
    // The blocks before this message, times 128, give its zero-based offset: 1 block gives 128, or
    // 80 in hex, for the first message.
    headers_->BeginMessage(uint64_t{lists_.BlocksWritten} * kQwkBlockSize, m, q.Subject);
    // Set before Put, so that the control lines of the text reach the HEADERS.DAT writer.
    lines.SetControlSink(&*headers_);
  }
  lines.Put(m.text);
  lines.Finish();
  // These go through AppendLine too, so a message that was already cut does not get them.
  if (AddsTearLines(h, area, m.net_status)) {
    message_.AppendLine("---");
    message_.AppendLine(TearOriginLine(area));
  }
}

void QwkPacketWriter::AppendFullFields(const QwkHeader& q) {
  bool any = false;
  for (const auto& [label, field] : {std::pair{"To: ", q.ToName}, std::pair{"From: ", q.FromName},
                                     std::pair{"Subject: ", q.Subject}}) {
    // A field that fits its header width is whole there already and needs no line.
    if (field.size() <= kQwkNameWidth) continue;
    message_.AppendLine(std::string(label) + std::string(field));
    any = true;
  }
  if (any) message_.AppendLine("");
}

void QwkPacketWriter::WriteNetStatusBlocks() {
  PerArea<bool> net;
  bool any = false;
  for (int area = 1; area <= kAreas; ++area) {
    net[area] = NetStatusArea(in_.config, in_.user, area);
    any = any || net[area];
  }
  if (!any) return;
  for (const QwkBlock& block : NetStatusBlocks(net)) {
    CheckIo(messages_dat_->Write(block.data(), block.size()), "Error writing netstatus block");
  }
}

void QwkPacketWriter::QueueBlocks(const uint8_t* bytes, size_t n) {
  pending_blocks_.insert(pending_blocks_.end(), bytes, bytes + n);
  if (pending_blocks_.size() >= kWriteChunk) FlushBlocks();
}

void QwkPacketWriter::FlushBlocks() {
  if (pending_blocks_.empty()) return;
  CheckIo(messages_dat_->Write(pending_blocks_.data(), pending_blocks_.size()),
          "Error writing Rep buffer");
  // Clearing keeps the reserved capacity for the next chunk.
  pending_blocks_.clear();
}

}  // namespace

std::string QwkPacketName(const PacketNaming& naming) {
  return naming.config.BbsId + ".QWK";
}

std::unique_ptr<PacketWriter> NewQwkPacketWriter(const PacketInput& in) {
  return std::make_unique<QwkPacketWriter>(in);
}

}  // namespace jolto
