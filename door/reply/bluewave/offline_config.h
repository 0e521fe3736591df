// A Blue Wave reader's offline configuration: BbsId + ".OLC", a text of sections and keywords,
// or the older binary ".PDQ". The door takes from it only the areas the caller wants: with area
// changes asked for, exactly the areas named, by their tags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jolto {

// The tags of the area sections, when the global section ("[Global Mail Host ...]", the readers
// disagree on its last word) turns AreaChanges on; nullopt when it does not. A section whose
// Scan is PersOnly asks only for the caller's own mail there: when his packets search every area
// for it (personal_search), that search gives it, and the section names no area; when they do
// not, the area is taken whole, lest his mail there be lost. (Pers+All, his mail and mail to
// all, the door has no way to pack: such an area is taken whole.) Keywords and values are read
// without regard to case, blanks and tabs around them aside; lines longer than any a reader
// writes (255 characters), and keywords the door does not know, count for nothing.
std::optional<std::vector<std::string>> OlcAreaTags(std::string_view text, bool personal_search);

// The same from a .PDQ: its header (678 bytes), whose flags ask for area changes, and after it
// one 21-byte tag per area; nullopt when the flag is clear or the file shorter than its header.
std::optional<std::vector<std::string>> PdqAreaTags(const std::vector<uint8_t>& bytes);

}  // namespace jolto
