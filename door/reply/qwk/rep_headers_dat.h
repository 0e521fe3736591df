// HEADERS.DAT of a reply packet: the sections a reader wrote for its replies, each named by the
// offset of the reply's header block in the message file, read whole before the first reply. A
// section may give its reply's addressee, sender and subject whole, its conference, and the id of
// the message it answers; every other key is passed over.
//
// What cannot be taken is told to the caller, one line each: a file of more than 1 MB (nothing
// of it is taken), a malformed line, a key or value longer than the format allows, a section
// given twice; and once the packet is read, each section that named no reply. A hostile file
// could name thousands of such things: past the first few, they are counted in one last line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/host/env.h"
#include "door/io/progress.h"

namespace jolto {

inline constexpr uint64_t kMaxRepHeadersBytes = 1024 * 1024;

struct RepHeadersSection {
  // Empty when the section does not give them.
  std::string to;
  std::string sender;
  std::string subject;
  std::string in_reply_to;
  std::optional<uint32_t> conference;
};

class RepHeadersDat {
 public:
  // Reads the file at path, telling what it cannot take. Failures to read it are fatal.
  RepHeadersDat(Env& env, const std::string& path, Progress& progress);

  // The section of the reply whose header block begins at offset; null when there is none. A
  // section is taken once.
  const RepHeadersSection* Take(uint64_t offset);
  // One line to the caller about something of the file that is ignored.
  void Tell(const std::string& what);
  // The packet is read: tells of each section no reply took, and of the lines held back.
  void Finish();

 private:
  struct Section {
    RepHeadersSection fields;
    bool taken = false;
  };

  void Parse(std::string_view text);
  // Line `number` of the file. *section is the section it belongs to, null in one that is
  // ignored; *begun tells whether a section has begun.
  void ParseLine(std::string_view line, size_t number, Section** section, bool* begun);
  void TellLine(size_t number, std::string_view why);

  Progress& progress_;
  std::map<uint64_t, Section> sections_;
  size_t told_ = 0;
  size_t held_back_ = 0;
};

// "[80]" and the like: the hexadecimal offset of a section's name, upper or lower case.
std::optional<uint64_t> SectionOffset(std::string_view name);

}  // namespace jolto
