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
void AppendWhen(const LocalTime& t, int minutes_east, std::string* out);

// The section of one message, appended to out. header_block is the message's header block as
// MESSAGES.DAT holds it: a name or subject goes into the section when it differs from that
// block's field. written is when the message was written (null when not known), minutes_east the
// zone then.
void AppendHeadersSection(uint64_t offset, const PacketMessage& message,
                          const QwkBlock& header_block, std::string_view bbs_id,
                          const LocalTime* written, int minutes_east, std::string* out);

class HeadersDatWriter {
 public:
  // path: where HEADERS.DAT is made, with the first section.
  HeadersDatWriter(Env& env, std::string path, std::string bbs_id);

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
  std::string pending_;
  // The zone at the start and the end of the day last asked for: a packet's messages come in
  // runs of the same days.
  std::optional<LocalTime> zone_day_;
  int day_start_ = 0;
  int day_end_ = 0;
};

}  // namespace jolto
