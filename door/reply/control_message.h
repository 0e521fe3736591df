// Replies addressed to the door itself: one command in the subject for the reply's area, or,
// with the subject CONFIG, a list of commands in the text. They change the caller's door record
// and this run's area selection and last-read pointers; nothing is posted.
#pragma once

#include <string>

#include "door/reply/rep_header.h"
#include "door/reply/reply_input.h"
#include "door/reply/reply_packet.h"

namespace jolto {

// What a control message's text is: a CONFIG message's command list, or nothing to read.
EntryText ControlMessageText(const RepHeader& header);

class ControlMessages {
 public:
  ControlMessages(const ReplyInput& in, ReplyResult& out) : in_(in), out_(out) {}

  // The packet's current entry is the control message.
  void ProcessControlMessage(ReplyPacket& packet, const RepHeader& header);
  // One line of a CONFIG message's text.
  void ConfigLine(std::string line);
  // Word `word` of text as the area's new pointers: a negative number counts back from the
  // highest message at start-up.
  void SetAreaPointer(const std::string& text, int area, size_t word);
  // ADD and DROP of an area 1..200, also for the area changes an extended reader sends.
  void AddArea(int area);
  void DropArea(int area);

  // What the caller's reader changed beside his replies. It speaks the QWK extensions, so where
  // the sysop allows them the caller's packets are extended from now on; it added or dropped an
  // area, told as an ADD or DROP command is.
  void ExtendedReader();
  // The caller's reader wrote HEADERS.DAT, so it reads it too: where the sysop allows it, the
  // caller's packets carry it from now on.
  void HeadersReader();
  void ReaderAdds(int area);
  void ReaderDrops(int area);

  // The caller's door record as the packet has changed it so far.
  const UserRecord& user() const { return out_.user; }

 private:
  const ReplyInput& in_;
  ReplyResult& out_;
};

}  // namespace jolto
