// The contents of the sample's file areas: the description list Files.Bbs of each area and the
// bytes of its files.
#pragma once

#include <cstdint>
#include <string>

#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {

// As sysops keep them: a heading, one line per file ("NAME.EXT" then the description), and a
// line for a file that has since been removed from the directory. Lines end with CR LF.
std::string FilesBbsText(const SampleFileArea& area);

// file.size bytes, the same for the same seed.
std::string SampleFileBytes(const SampleFile& file, uint64_t seed);

}  // namespace jolto::mkbbs
