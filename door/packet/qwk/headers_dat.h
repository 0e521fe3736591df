// HEADERS.DAT of a QWK packet: for each message a section, named by the offset of its header
// block in MESSAGES.DAT, with what that block cuts or cannot hold: the names and the subject
// whole, the time written with its zone, the message's id and the id of the one it answers, its
// conference, and the control lines of the mail network that the packet's text leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/area_number.h"
#include "common/host/env.h"
#include "common/hudson_base.h"
#include "door/packet/message_lines.h"
#include "door/packet/packet_writer.h"

namespace jolto {

// The time a message was written, as the base keeps it ("MM-DD-YY" and "HH:MM"); none when
// either is no such text. Two-digit years from 80 on are 19xx, the others 20xx.
std::optional<LocalTime> PostedAt(const HudsonMsgHdr& header);

// A WhenWritten value: the time and its zone in ISO basic form ("YYYYMMDDhhmmss" and "+hhmm",
// "-hhmm" or "Z"), padded to 20 columns, a blank, and the zone again as minutes east of UTC in
// four hexadecimal digits.
std::string WhenText(const LocalTime& t, int minutes_east);

// The characters of a WhenWritten value from the zone on.
inline constexpr size_t kZoneWidth = 11;

// Bytes written ahead of their file: the first `used` of `size`. The rest is not cleared, as
// each byte is written before it is read.
struct HeadersBuffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  size_t used = 0;
};

class HeadersDatWriter : public MessageLineSplitter::ControlSink {
 public:
  // path: where HEADERS.DAT is made, with the first section.
  HeadersDatWriter(Env& env, std::string path, std::string bbs_id);

  // A message is assembled whose header block begins at offset in MESSAGES.DAT: its section is
  // begun, in place of the one begun last unless the packet took that message. A name goes into
  // the section when the block cuts it, the subject when the block's subject field, made from
  // subject_field, is not the subject.
  void BeginMessage(uint64_t offset, const PacketMessage& message, std::string_view subject_field);
  // A control line of the message assembled (without its character 1), as the line splitter
  // hands it over: the format's key and its value.
  void ControlLine(std::string_view line) override;
  // The packet takes the message assembled: its section is ended.
  void TakeMessage();
  // Writes the sections of the messages taken and closes the file.
  void Close();

 private:
  // The time written of the message and its zone, as the section gives them: false when the
  // base holds no such time.
  bool WrittenAt(const HudsonMsgHdr& header, LocalTime* t, int* minutes_east);
  // A message of another day than the last: its day and what follows from it.
  void NewDay(std::string_view date);
  // The part of a WhenWritten value from the zone on, made anew when the zone is another.
  const std::array<char, kZoneWidth>& ZoneText(int minutes_east);
  void NewZone(int minutes_east);
  // Writes the first n bytes of the sections taken.
  void Write(size_t n);

  Env& env_;
  const std::string path_;
  const std::string bbs_id_;
  std::unique_ptr<File> file_;
  HeadersBuffer pending_;
  // The bytes of pending_ that are the sections of messages taken.
  size_t taken_ = 0;
  // The texts of an area that each section of its messages holds, made at its first message:
  // what follows a message's number in its id (".area@BBSID>"), and the section's last line
  // with the empty line after it.
  struct AreaTexts {
    std::string id_end;
    std::string conference;
  };
  std::vector<AreaTexts> area_texts_ = std::vector<AreaTexts>(kMessageAreaCount);
  // Those of the message assembled.
  AreaTexts* area_ = nullptr;
  // The day of the message last asked for, as the base writes it ("MM-DD-YY"), the zone at its
  // start and its end, and its digits in a WhenWritten value: a packet's messages come in runs
  // of the same days.
  std::array<char, 8> day_text_{};
  std::optional<LocalTime> day_;
  int day_start_ = 0;
  int day_end_ = 0;
  std::array<char, 8> day_digits_{};
  // The zone of the last WhenWritten value, and that value's part from the zone on.
  std::optional<int> zone_minutes_;
  std::array<char, kZoneWidth> zone_text_{};
};

}  // namespace jolto
