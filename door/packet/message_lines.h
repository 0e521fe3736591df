// Cuts a message's stored text into the packet's lines: carriage returns end lines, long lines
// are wrapped near 78 characters, and control lines (beginning with character 1) are dropped.
// And what the packet forms write alike: the origin line of a net-status area naming the door,
// the two lines that close a local message of such an area, and the month of a stored date.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/bbs_setup.h"
#include "common/hudson_base.h"

namespace jolto {

class MessageLineSplitter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // Takes the control lines. An interface, not a function object: a splitter is made for each
  // message, and a function object made with it costs more than the message's few control lines.
  class ControlSink {
   public:
    virtual ~ControlSink() = default;
    virtual void ControlLine(std::string_view line) = 0;
  };

  explicit MessageLineSplitter(Sink sink) : sink_(std::move(sink)) {}
  // Each control line, without its character 1, goes to sink too once it is whole.
  void SetControlSink(ControlSink* sink) { control_sink_ = sink; }

  // The next piece of the stored text; a line may run on from one piece into the next.
  void Put(std::string_view text);
  // The end of the text: what is left of the current line goes out, and the next Put begins
  // another text.
  void Finish();

 private:
  // From i, a line start with nothing held: each whole stored line of ordinary characters that
  // needs no cut, with its carriage return, as it stands (the common case). Returns where the
  // general rules take over.
  size_t PutWholeLines(std::string_view text, size_t i);
  void EmitLine();
  // Sends a line unless it is empty or a control line.
  void Emit(std::string_view part);

  // Ends the control line, handing it to the control sink.
  void EndControlLine();

  Sink sink_;
  ControlSink* control_sink_ = nullptr;
  std::string control_;  // the control line so far, for the control sink
  std::string line_;
  bool at_line_start_ = true;
  // The current stored line began with character 1. Its whole text is dropped, also the
  // parts a wrap would otherwise carry over to a line of their own.
  bool in_control_line_ = false;
};

// In a net-status area an origin line (" * Origin:") names this door in place of its label:
// the line to carry instead, or nullopt for a line that stays as it is.
std::optional<std::string> NetStatusOriginLine(std::string_view line, bool net_status);

// "Jan".."Dec" by the month number in the first two characters of a stored date (MM-DD-YY),
// else "???".
std::string_view MonthName(std::string_view post_date);

// A local message in a net-status area whose BBS adds no origin line of its own ends with a
// tear line and the door's origin line.
bool AddsTearLines(const HudsonMsgHdr& header, const RaMessageArea& area, bool net_status);
// The second of them; the first is "---".
std::string TearOriginLine(const RaMessageArea& area);

}  // namespace jolto
