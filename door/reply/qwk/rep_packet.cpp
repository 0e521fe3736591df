// Reading the QWK reply packet.
#include "door/reply/qwk/rep_packet.h"

#include <utility>

#include "common/fatal_error.h"
#include "door/reply/control_message.h"
#include "door/reply/qwk/rep_block.h"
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
            std::string reader_areas)
      : in_(in),
        file_(std::move(file)),
        reader_(*file_),
        path_(std::move(path)),
        reader_areas_(std::move(reader_areas)) {}

  void ReaderChanges(ControlMessages& control) override {
    if (!reader_areas_.empty() && in_.config.QwkePackets()) {
      ProcessToDoorExt(in_.host.env, control, reader_areas_);
    }
  }
  bool Next() override {
    if (!reader_.NextBlock()) return false;
    header_ = ReadRepHeader(reader_.block());
    return true;
  }
  const RepHeader& Header() const override { return header_; }
  // A header's block count fits when it is a count a reply can have; one that claims more
  // blocks than follow ends at the end of the file, with the text read so far.
  bool Damaged() const override {
    return !IsHeaderBlock(reader_.block()) || header_.RepBlockCount < 0 ||
           header_.RepBlockCount > kMaxRepBlocks;
  }
  void ReadLines(EntryText text, const CharHandler& convert,
                 const LineConsumer& consumer) override {
    reader_.ReadReplyLines(Blocks(text),
                           text == EntryText::kReply ? kPostLineEnds : kConfigLineEnds, convert,
                           consumer);
  }
  void Skip(EntryText text) override { reader_.SkipReplyText(Blocks(text)); }
  void Close() override;

 private:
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
  RepHeader header_;
};

void RepPacket::Close() {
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
  return std::make_unique<RepPacket>(in, std::move(file), paths[0],
                                     paths.size() > 1 ? paths[1] : std::string());
}

}  // namespace jolto
