// Reading the QWK reply packet.
#include "door/reply/qwk/rep_packet.h"

#include <optional>
#include <utility>

#include "common/fatal_error.h"
#include "door/qwk/headers_format.h"
#include "door/reply/control_message.h"
#include "door/reply/qwk/extended_text_top.h"
#include "door/reply/qwk/rep_block.h"
#include "door/reply/qwk/rep_headers_dat.h"
#include "door/reply/qwk/rep_reader.h"
#include "door/reply/qwk/todoor_ext.h"

namespace jolto {
namespace {

constexpr char kReaderAreasFile[] = "TODOOR.EXT";
// A control message's block count is believed only this far: a command needs no text, and a
// damaged count must not swallow the replies that follow.
constexpr int kMaxCommandBlocks = 10;

class RepPacket : public ReplyPacket {
 public:
  RepPacket(const ReplyInput& in, std::unique_ptr<File> file, std::string path,
            std::string reader_areas, std::string headers)
      : in_(in),
        file_(std::move(file)),
        reader_(*file_, kQwkBlockSize),
        path_(std::move(path)),
        reader_areas_(std::move(reader_areas)),
        headers_path_(std::move(headers)) {}

  void ReaderChanges(ControlMessages& control) override {
    caller_ = &control.user();
    if (!reader_areas_.empty() && in_.config.QwkePackets()) {
      ProcessToDoorExt(in_.host.env, control, reader_areas_);
    }
    if (!headers_path_.empty() && in_.config.HeadersDat()) {
      control.HeadersReader();
      headers_.emplace(in_.host.env, headers_path_, in_.progress);
    }
  }
  bool Next() override {
    if (!reader_.NextBlock()) {
      read_all_ = true;
      return false;
    }
    header_ = ReadRepHeader(reader_.block());
    if (headers_ && !Damaged() && !ToControlName(header_)) TakeSection();
    return true;
  }
  const RepHeader& Header() const override { return header_; }
  // A header's block count fits when it is a count a reply can have; one that claims more
  // blocks than follow ends at the end of the file, with the text read so far.
  bool Damaged() const override {
    return !IsHeaderBlock(reader_.block()) || header_.RepBlockCount < 0 ||
           header_.RepBlockCount > kMaxRepBlocks;
  }
  void ReadLines(EntryText text, const CharHandler& convert, const LineConsumer& consumer,
                 const FieldsConsumer& fields) override {
    if (text != EntryText::kReply) {
      reader_.ReadReplyLines(Blocks(text), kConfigLineEnds, convert, consumer);
      return;
    }
    // An extended reader may give the fields whole at the top of the text; the packet may have
    // made the caller's one extended even before this reply.
    if (!QwkeActive(in_.config, caller_ != nullptr ? *caller_ : in_.user)) {
      reader_.ReadReplyLines(Blocks(text), kPostLineEnds, convert, consumer);
      return;
    }
    ExtendedTextTop top(convert, consumer, fields);
    reader_.ReadReplyLines(
        Blocks(text), kPostLineEnds, [&top](uint8_t c) { return top.Char(c); },
        [&top](const std::string& line) { top.Line(line); });
    top.End();
  }
  void Skip(EntryText text) override { reader_.SkipReplyText(Blocks(text)); }
  void Close() override;

 private:
  // The reply's section of HEADERS.DAT, for one that belongs to it: its fields whole, and the
  // message it answers when it names one of this BBS's.
  void TakeSection();
  // The blocks the entry takes, its header included.
  int Blocks(EntryText text) const {
    const int count = header_.RepBlockCount;
    return text == EntryText::kCommand && count > kMaxCommandBlocks ? 1 : count;
  }

  const ReplyInput& in_;
  std::unique_ptr<File> file_;
  RepReader reader_;
  const std::string path_;
  const std::string reader_areas_;
  const std::string headers_path_;
  std::optional<RepHeadersDat> headers_;
  bool read_all_ = false;
  RepHeader header_;
  // The caller's door record as the packet's commands leave it; his record at the start until
  // the import hands it over.
  const UserRecord* caller_ = nullptr;
};

void RepPacket::TakeSection() {
  const uint64_t offset = reader_.block_offset();
  const RepHeadersSection* section = headers_->Take(offset);
  if (section == nullptr) return;
  // Conference 0 names none.
  if (section->conference.value_or(0) != 0 &&
      static_cast<int64_t>(*section->conference) != header_.RepArea) {
    headers_->Tell("HEADERS.DAT section [" + SectionName(offset) +
                   "] ignored: its conference is not its reply's");
    return;
  }
  header_.RepFullToName = section->to;
  header_.RepFullFromName = section->sender;
  header_.RepFullSubject = section->subject;
  if (const uint32_t answered = OwnMessageNumber(section->in_reply_to, in_.config.BbsId)) {
    header_.RepReplyTo = answered;
  }
}

void RepPacket::Close() {
  if (headers_ && read_all_) headers_->Finish();
  const std::string& id = in_.config.BbsId;
  Status closed = file_->Close();
  file_.reset();
  CheckIo(closed, "Error closing " + id + ".Msg");
  CheckIo(in_.host.env.RemoveFile(path_), "Error erasing " + id + ".Msg");
}

}  // namespace

std::string RepPacketName(const ConfigRecord& config) {
  return config.BbsId + ".REP";
}

std::vector<std::string> RepMembers(const ConfigRecord& config) {
  std::vector<std::string> members = {config.BbsId + ".MSG"};
  if (config.QwkePackets()) members.push_back(kReaderAreasFile);
  if (config.HeadersDat()) members.push_back(kHeadersDatName);
  return members;
}

std::unique_ptr<ReplyPacket> OpenRepPacket(const ReplyInput& in,
                                           const std::vector<std::string>& paths,
                                           const MemberExtractor&) {
  const std::string& id = in.config.BbsId;
  std::unique_ptr<File> file;
  CheckIo(in.host.env.Open(paths.at(0), OpenMode::kRead, ShareMode::kDenyNone, &file),
          "Error resetting " + id + ".Msg");
  // The first block is the packet header, which says nothing the door needs.
  CheckIo(file->Seek(kQwkBlockSize), "Error seeking in " + id + ".Msg");
  std::string reader_areas;
  std::string headers;
  const std::vector<std::string> members = RepMembers(in.config);
  for (size_t i = 1; i < members.size() && i < paths.size(); ++i) {
    (members[i] == kReaderAreasFile ? reader_areas : headers) = paths[i];
  }
  return std::make_unique<RepPacket>(in, std::move(file), paths[0], reader_areas, headers);
}

}  // namespace jolto
