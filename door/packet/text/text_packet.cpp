// Writing the text packet.
#include "door/packet/text/text_packet.h"

#include <string_view>

#include "common/archivers.h"
#include "common/fatal_error.h"
#include "common/text.h"
#include "door/packet/message_lines.h"
#include "door/packet/packet_extras.h"
#include "door/packet/text_file_writer.h"

namespace jolto {
namespace {

// Writes the messages as readable lines into a single text file. Begin creates it, AddMessage adds
// a message's header lines, its split text and, where due, the tear lines, and Finish adds the
// packet's extras and closes. Lines go through a buffered TextFileWriter that holds on to its
// first write error, so a failure on the way comes to light in Finish.
constexpr size_t kNameWidth = 26;
// Must not be 0: an unbuffered TextFileWriter reports a failed write only in that line's own
// result, which Write drops, and the close would then not show it.
constexpr size_t kBufferSize = 4096;

// substr throws when the position lies past the end; a date that is too short gives an empty part
// instead.
std::string Part(const std::string& text, size_t pos, size_t n) {
  return pos < text.size() ? text.substr(pos, n) : std::string();
}

}  // namespace

std::array<std::string, 6> TextHeaderLines(const HudsonMsgHdr& h, const std::string& area_name,
                                           int area) {
  // Shown as a signed 16-bit number: 40000 comes out as -25536.
  int16_t number = static_cast<int16_t>(h.MsgNumber);
  // The date is MM-DD-YY, so the day starts at 3 and the year at 6: "11-05-91" with "09:15"
  // becomes "05 Nov 91 09:15:00". The seconds are a fixed ":00".
  std::string submitted = Part(h.PostDate, 3, 2) + " " + std::string(MonthName(h.PostDate)) + " " +
                          Part(h.PostDate, 6, 2) + " " + h.PostTime + ":00";
  bool received = (h.MsgAttr & kMsgReceived) != 0;
  // Yes and No are filled to the same length, which keeps Group in one column; the area name is
  // cut to 30 characters.
  return {
      "=-=-=-=-=-=-=",
      "      To:  " + PadRight(h.ToName, ' ', kNameWidth) + " Message #:  " + NumberText(number),
      "    From:  " + PadRight(h.FromName, ' ', kNameWidth) + " Submitted:  " + submitted,
      " Subject:  " + PadRight(h.Subject, ' ', kNameWidth) +
          "    Status:  " + ((h.MsgAttr & kMsgPrivate) != 0 ? "Private" : "Public"),
      "Received:  " +
          std::string(received ? "Yes                            Group:  "
                               : "No                             Group:  ") +
          area_name.substr(0, 30) + " (" + NumberText(area) + ")",
      "",
  };
}

namespace {

class TextPacketWriter : public PacketWriter {
 public:
  explicit TextPacketWriter(const PacketInput& in) : in_(in) {}

  void Begin() override {
    CheckIo(file_.Create(in_.host.env, in_.work_dir + in_.config.BbsId + ".TXT"),
            "Error rewriting " + in_.config.BbsId + ".Txt");
  }
  bool AddMessage(const PacketMessage& message) override;
  // Nothing to write per area, as each message names its area in its Received line.
  void AddArea(const PacketArea&) override {}
  void Finish(bool wanted) override {
    // An unwanted packet goes without the extras, but its file is closed and checked all the same.
    if (wanted) AddPacketExtras(in_);
    // A buffered write that failed is reported here, as the text file's close reports it.
    CheckIo(file_.Close(), "Error closing Text File");
  }

 private:
  void Write(std::string_view line) {
    IgnoreStatus(file_.WriteLine(line), "a failed write is kept and reported at the close");
  }

  // Held by reference, so the PacketInput must outlive the writer.
  const PacketInput& in_;
  TextFileWriter file_{kBufferSize};
};

bool TextPacketWriter::AddMessage(const PacketMessage& m) {
  const RaMessageArea& area = in_.areas.Area(m.area);
  for (const std::string& line : TextHeaderLines(m.header, area.AreaName, m.area)) Write(line);
  MessageLineSplitter lines([this](std::string_view line) { Write(line); });
  lines.Put(m.text);
  lines.Finish();
  // The reader of a text packet sees the same lines a QWK reader would.
  if (AddsTearLines(m.header, area, m.net_status)) {
    Write("---");
    Write(TearOriginLine(area));
  }
  return true;
}

}  // namespace

std::string TextPacketName(const PacketNaming& naming) {
  std::string ext = ArchiveExtension(ArchiveTypeOfLetter(naming.user.PackerChar));
  return naming.config.BbsId + (ext.empty() ? ".IDN" : ext);
}

std::unique_ptr<PacketWriter> NewTextPacketWriter(const PacketInput& in) {
  return std::make_unique<TextPacketWriter>(in);
}

}  // namespace jolto
