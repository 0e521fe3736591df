// Writing the index files, each with a single write.
#include "door/packet/qwk/qwk_index.h"

#include <array>
#include <memory>
#include <vector>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/qwk/qwk_format.h"

namespace jolto {
namespace {

// Turns the packet's index lists into files, each encoded whole in memory before it is written.
// WriteIndexes takes PERSONAL.NDX from its own list and splits the common list by area for the
// numbered files, so it needs lists and counts that are already complete. A failed create, write
// or close goes to CheckIo with the text for that file.
std::vector<uint8_t> Encode(const std::vector<IndexEntry>& entries) {
  std::vector<uint8_t> bytes;
  bytes.reserve(entries.size() * kNdxEntrySize);
  for (const IndexEntry& e : entries) {
    NdxEntry ndx = EncodeNdxEntry(e.block, static_cast<uint8_t>(e.area));
    bytes.insert(bytes.end(), ndx.begin(), ndx.end());
  }
  return bytes;
}

struct IndexTexts {
  std::string create;
  std::string write;
  std::string close;
};

void WriteIndexFile(Env& env, const std::string& path, const std::vector<IndexEntry>& entries,
                    const IndexTexts& texts) {
  std::unique_ptr<File> file;
  CheckIo(env.Create(path, &file), texts.create);
  std::vector<uint8_t> bytes = Encode(entries);
  CheckIo(file->Write(bytes.data(), bytes.size()), texts.write);
  CheckIo(file->Close(), texts.close);
}

}  // namespace

std::string AreaIndexName(int area) {
  return PadLeft(NumberText(area), '0', 3) + ".NDX";
}

void WriteIndexes(Env& env, Progress& progress, const std::string& work_dir,
                  const PacketLists& lists, const PerArea<uint16_t>& area_export_count) {
  progress.Line("Writing Indexes");
  // The list stops at kMaxPersonalEntries; PersonalCount keeps counting past it.
  if (lists.PersonalCount > 0) {
    WriteIndexFile(
        env, work_dir + "PERSONAL.NDX", lists.PersonalIndexList,
        {"Error opening Personal.Ndx", "Error writing Personal.Ndx", "Error closing Personal.Ndx"});
  }
  // Areas count from 1 and array slots from 0, so area 5 goes to slot 4. Appending in list order
  // keeps each area's entries in the order its messages have in MESSAGES.DAT.
  std::array<std::vector<IndexEntry>, PerArea<uint16_t>::kAreas> by_area;
  for (const IndexEntry& e : lists.IndexList) by_area[static_cast<size_t>(e.area - 1)].push_back(e);
  for (int area = 1; area <= PerArea<uint16_t>::kAreas; ++area) {
    // An area without messages gets no file at all, not an empty one.
    if (area_export_count[area] == 0) continue;
    std::string path = work_dir + AreaIndexName(area);
    WriteIndexFile(env, path, by_area[static_cast<size_t>(area - 1)],
                   {"Error rewriting " + path, "Error writing " + path, "Error closing " + path});
  }
}

}  // namespace jolto
