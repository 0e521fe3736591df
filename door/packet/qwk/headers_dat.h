// HEADERS.DAT of a QWK packet: for each message a section, named by the offset of its header
// block in MESSAGES.DAT, with what that block cuts or cannot hold: the names and the subject
// whole, the time written with its zone, the message's id and the id of the one it answers, its
// conference, and the control lines of the mail network that the packet's text leaves out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/env.h"
#include "common/hudson_base.h"
#include "door/packet/packet_writer.h"
#include "door/qwk/qwk_format.h"

namespace jolto {

// The time a message was written, as the base keeps it ("MM-DD-YY" and "HH:MM"); none when
// either is no such text. Two-digit years from 80 on are 19xx, the others 20xx.
std::optional<LocalTime> PostedAt(const HudsonMsgHdr& header);

// A WhenWritten value: the time and its zone in ISO basic form ("YYYYMMDDhhmmss" and "+hhmm",
// "-hhmm" or "Z"), padded to 20 columns, a blank, and the zone again as minutes east of UTC in
// four hexadecimal digits.
std::string WhenText(const LocalTime& t, int minutes_east);

// Bytes written ahead of their file: the first `used` of `bytes`.
struct HeadersBuffer {
  std::vector<char> bytes;
  size_t used = 0;
};

// A control line of a message's text (without its character 1) as the format's key and value,
// appended to out.
void AppendControlLine(std::string_view line, HeadersBuffer* out);

// The section of one message, appended to out. header_block is the message's header block as
// MESSAGES.DAT holds it: a name goes into the section when the block cuts it, the subject when
// the block's field is not the subject. control_keys are its control lines as AppendControlLine
// makes them.
// written is when the message was written (null when not known), minutes_east the zone then.
void AppendHeadersSection(uint64_t offset, const PacketMessage& message,
                          const QwkBlock& header_block, std::string_view control_keys,
                          std::string_view bbs_id, const LocalTime* written, int minutes_east,
                          HeadersBuffer* out);

class HeadersDatWriter {
 public:
  // path: where HEADERS.DAT is made, with the first section.
  HeadersDatWriter(Env& env, std::string path, std::string bbs_id);

  // A new message is assembled: the control lines of the last one, which the packet did not
  // take, are forgotten.
  void BeginMessage() { control_.used = 0; }
  // A control line of the message assembled, as the line splitter hands it over.
  void ControlLine(std::string_view line);
  // The message whose header block begins at offset in MESSAGES.DAT.
  void Add(uint64_t offset, const PacketMessage& message, const QwkBlock& header_block);
  // Writes what is held and closes the file.
  void Close();

 private:
  int ZoneAt(const LocalTime& t);
  void Flush();

  Env& env_;
  const std::string path_;
  const std::string bbs_id_;
  std::unique_ptr<File> file_;
  HeadersBuffer pending_;
  // The keys of the control lines of the message assembled.
  HeadersBuffer control_;
  // The zone at the start and the end of the day last asked for: a packet's messages come in
  // runs of the same days.
  std::optional<LocalTime> zone_day_;
  int day_start_ = 0;
  int day_end_ = 0;
};

}  // namespace jolto
