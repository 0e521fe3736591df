// What the long steps of a run, building a packet and importing replies, tell the caller as they
// go: lines, colours, the spinner that shows the work goes on, pauses after an answer, and
// whether the caller is still there. They see this and not the caller's whole I/O; the run hands
// them a CallerProgress.
#pragma once

#include <cstdint>
#include <string_view>

namespace jolto {

class Progress {
 public:
  virtual ~Progress() = default;

  // One line; an empty text is an empty line.
  virtual void Line(std::string_view text) = 0;
  // A PC text attribute's foreground and background (0..15 each) for what follows, on a
  // terminal that shows colours.
  virtual void Colours(int foreground, int background) = 0;
  // A fresh screen, on a terminal that can clear one.
  virtual void ClearScreen() = 0;
  // The spinner's next step, over the last one; Count the same followed by count in bright
  // white.
  virtual void Spin() = 0;
  virtual void Count(uint16_t count) = 0;
  // A pause that ends early when the caller goes.
  virtual void Pause(uint32_t ms) = 0;
  // Whether the caller is still there, as last found.
  virtual bool Online() const = 0;
  // Checks the time, the carrier and a stop asked for from outside, and takes the caller as gone
  // when one fails; false then.
  virtual bool CheckOnline() = 0;
};

}  // namespace jolto
