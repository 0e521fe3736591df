// Files.Bbs texts and file bytes of the sample's file areas.
#include "tools/mkbbs/file_areas.h"

#include <algorithm>

#include "tools/mkbbs/sample_random.h"

namespace jolto::mkbbs {

// Builds the Files.Bbs listing of a sample area and the repeatable pseudo-random contents of its
// files.
std::string FilesBbsText(const SampleFileArea& area) {
  std::string text = " ---- " + area.name + " ----\r\n";
  for (const SampleFile& f : area.files) {
    std::string name = f.name;
    // Twelve-character names fill column 13 with a blank; longer names still get one.
    name.resize(std::max<size_t>(name.size() + 1, 13), ' ');
    text += name + f.description + "\r\n";
  }
  text += "OLDLIST.ZIP  Last year's file list (removed)\r\n";
  return text;
}

std::string SampleFileBytes(const SampleFile& file, uint64_t seed) {
  uint64_t key = seed;
  // Mixing in the name gives files of equal size different bytes.
  for (char c : file.name) key = key * 131 + static_cast<uint8_t>(c);
  SampleRandom random(key);
  std::string bytes(file.size, '\0');
  for (char& b : bytes) b = static_cast<char>(random.Below(256));
  return bytes;
}

}  // namespace jolto::mkbbs
