// Replies addressed to the door itself.
#include "door/reply/control_message.h"

#include <cstdlib>
#include <optional>

#include "common/text.h"

namespace jolto {
namespace {

// Turns a reply addressed to the door into changes of the caller's settings, area selection and
// last-read pointers. ProcessControlMessage takes the command from the subject and the area from
// the header, or for CONFIG hands each line of the text to ConfigLine, where the area is a word of
// the line. Both share AddArea, DropArea and SetAreaPointer, which write into the ReplyResult and
// index its arrays unchecked, so area numbers are checked first. A command that is unknown or has
// unusable arguments changes nothing and is not an error.
constexpr int32_t kMaxPointer = 32767;

// Parsed as 64 bits and range-checked before narrowing, so a huge number gives nullopt instead of
// wrapping into a valid area or pointer.
std::optional<int32_t> WordNumber(const std::string& text, size_t word) {
  std::optional<int64_t> v = ParseDecimal(ExtractWord(text, word));
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

bool ValidArea(int n) {
  return n >= 1 && n <= PerArea<bool>::kAreas;
}

// BLTS ON, FILES OFF and the like: the second word must be ON or OFF.
std::optional<bool> Switch(const std::string& text) {
  if (WordCount(text) < 2) return std::nullopt;
  std::string word = UpperCase(ExtractWord(text, 2));
  if (word == "ON") return true;
  if (word == "OFF") return false;
  return std::nullopt;
}

// The subject's command word; a subject without words is "Blank Subject".
std::string SubjectOf(const RepHeader& header) {
  // The substitute's first word, BLANK, matches no command, so an empty subject falls through
  // every branch.
  return WordCount(header.RepSubject) == 0 ? std::string("Blank Subject") : header.RepSubject;
}

}  // namespace

EntryText ControlMessageText(const RepHeader& header) {
  // Must choose by the same test as ProcessControlMessage, which reads the text as a command list
  // in one case and skips it in the other.
  return UpperCase(ExtractWord(SubjectOf(header), 1)) == "CONFIG" ? EntryText::kCommandList
                                                                  : EntryText::kCommand;
}

void ControlMessages::AddArea(int n) {
  out_.user.ActiveAreas.Set(n, true);
  // Only an area the configuration leaves to the caller gets its selection changed; for other
  // modes just the caller's own record does.
  if (in_.area_available[n] && in_.config.Area(n).Availability == ChoiceMode::kAsk) {
    out_.area_selected[n] = true;
  }
}

void ControlMessages::DropArea(int n) {
  out_.user.ActiveAreas.Set(n, false);
  if (in_.config.Area(n).Availability == ChoiceMode::kAsk) out_.area_selected[n] = false;
}

void ControlMessages::ExtendedReader() {
  if (out_.user.QwkePackets()) return;
  out_.user.SetQwkePackets(true);
  in_.progress.Line("Config: QWKE ON");
}

void ControlMessages::HeadersReader() {
  if (!in_.config.HeadersDat() || out_.user.HeadersDat()) return;
  out_.user.SetHeadersDat(true);
  in_.progress.Line("Config: HEADERS.DAT ON");
}

void ControlMessages::ReaderAdds(int area) {
  AddArea(area);
  in_.progress.Line(NumberText(area) + " Added");
}

void ControlMessages::ReaderDrops(int area) {
  DropArea(area);
  in_.progress.Line(NumberText(area) + " Dropped");
}

void ControlMessages::SetAreaPointer(const std::string& text, int area, size_t word) {
  std::optional<int32_t> v = WordNumber(text, word);
  if (!v) return;
  uint16_t pointer = 0;
  // With a highest message of 1000, -50 gives 950; with 30 it would give -20, which is held at 0.
  if (*v < 0) {
    int64_t r = int64_t{in_.start_high_msg} + *v;
    pointer = r > 0 ? static_cast<uint16_t>(r) : 0;
  } else if (*v < kMaxPointer) {
    pointer = static_cast<uint16_t>(*v);
  } else {
    // 32767 and above leave both pointers as they were; 32766 is the highest accepted.
    return;
  }
  out_.last_read_base[area] = pointer;
  out_.last_read_next[area] = pointer;
}

void ControlMessages::ProcessControlMessage(ReplyPacket& packet, const RepHeader& header) {
  in_.progress.Line("Processing request " + header.RepSubject);
  const std::string subject = SubjectOf(header);
  const std::string command = UpperCase(ExtractWord(subject, 1));
  if (command == "CONFIG") {
    packet.ReadLines(EntryText::kCommandList, {},
                     [this](const std::string& line) { ConfigLine(line); }, {});
    return;
  }
  const int n = header.RepArea;
  UserRecord& user = out_.user;
  if (command == "ADD" && ValidArea(n)) {
    AddArea(n);
    if (WordCount(subject) >= 2) SetAreaPointer(subject, n, 2);
    in_.progress.Line(NumberText(n) + " Added");
  } else if (command == "DROP" && ValidArea(n)) {
    DropArea(n);
    in_.progress.Line(NumberText(n) + " Dropped");
  } else if (command == "RESET" && ValidArea(n)) {
    if (WordCount(subject) >= 2) {
      SetAreaPointer(subject, n, 2);
    } else {
      // A bare RESET moves the base pointer alone; last_read_next keeps its value.
      out_.last_read_base[n] = in_.start_high_msg;
    }
    in_.progress.Line(NumberText(n) + " Reset");
  } else if (std::optional<bool> on = Switch(subject); on && command == "BLTS") {
    user.WantBulletins = *on;
    in_.progress.Line(*on ? "Config: Bulletins ON" : "Config: Bulletins OFF");
  } else if (on && command == "FILES") {
    user.WantNewFiles = *on;
    in_.progress.Line(*on ? "Config: New Files ON" : "Config: New Files OFF");
  } else if (on && (command == "WELCOME" || command == "GOODBYE")) {
    user.WantScreens = *on;
    in_.progress.Line(*on ? "Config: Screens ON" : "Config: Screens OFF");
  } else if (on && command == "QWKE") {
    if (in_.config.QwkePackets()) {
      user.SetQwkePackets(*on);
      in_.progress.Line(*on ? "Config: QWKE ON" : "Config: QWKE OFF");
    } else {
      in_.progress.Line("Sysop does not allow changing this option");
    }
  }
  // Reached by unknown and refused commands too, so the packet moves on whatever the subject held.
  packet.Skip(EntryText::kCommand);
}

void ControlMessages::ConfigLine(std::string line) {
  if (WordCount(line) == 0) line = "Blank Line";
  in_.progress.Line("Config Command: " + line);
  const size_t words = WordCount(line);
  const std::string command = UpperCase(ExtractWord(line, 1));
  // Word 2 is an area for ADD, DROP and RESET but a plain count for MAXNUMBER, hence the separate
  // valid_area.
  std::optional<int32_t> area = words >= 2 ? WordNumber(line, 2) : std::nullopt;
  const bool valid_area = area && ValidArea(*area);
  UserRecord& user = out_.user;
  if (command == "ADD" && valid_area) {
    AddArea(*area);
  } else if (command == "DROP" && valid_area) {
    DropArea(*area);
  } else if (command == "RESET" && words >= 3 && valid_area) {
    // Unlike the subject form, RESET without a pointer does nothing here.
    SetAreaPointer(line, *area, 3);
  } else if (command == "MAXNUMBER" && area) {
    // Strictly below the configured maximum: with 200, 50 is taken and 200 is ignored.
    if (*area >= 1 && *area < in_.config.MaxMsgsPerConf) {
      user.MaxMsgsPerConf = static_cast<uint16_t>(*area);
    }
  } else if ((command == "PROTOCOL" || command == "PACKER") && words >= 2) {
    // Two words are assured above, so index 0 is a real character; "zmodem" counts as Z.
    char c = UpperCase(ExtractWord(line, 2))[0];
    if (command == "PROTOCOL" && ProtocolChoiceValid(in_.config, c)) user.ProtocolChar = c;
    if (command == "PACKER" && PackerChoiceValid(in_.config, c)) user.PackerChar = c;
  }
}

}  // namespace jolto
