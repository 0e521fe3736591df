// Replies addressed to the door itself: one command in the subject for the reply's area, or,
// with the subject CONFIG, a list of commands in the text. They change the caller's door record
// and this run's area selection and last-read pointers; nothing is posted.
#pragma once

#include <string>

#include "door/reply/rep_header.h"
#include "door/reply/rep_reader.h"
#include "door/reply/reply_input.h"

namespace jolto {

// How many blocks, its header included, a control message takes from the file: a CONFIG
// message its whole count, any other at most ten (a larger count is taken as 1).
int ControlMessageBlocks(const RepHeader& header);

class ControlMessages {
 public:
  ControlMessages(const ReplyInput& in, ReplyResult& out) : in_(in), out_(out) {}

  // The reader's current block is the control message's header.
  void ProcessControlMessage(RepReader& reader, const RepHeader& header);
  // One line of a CONFIG message's text.
  void ConfigLine(std::string line);
  // Word `word` of text as the area's new pointers: a negative number counts back from the
  // highest message at start-up.
  void SetAreaPointer(const std::string& text, int area, size_t word);
  // ADD and DROP of an area 1..200, also for the area changes an extended reader sends.
  void AddArea(int area);
  void DropArea(int area);

 private:
  const ReplyInput& in_;
  ReplyResult& out_;
};

}  // namespace jolto
