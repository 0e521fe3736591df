// glibc's own IBM437 converter, the reference the code page 437 tables are checked against.
#pragma once

#include <string>

namespace jolto::testing {

// The text of code page 437 in the encoding to ("UTF-8", "UTF-32LE"), as glibc converts it: it
// knows the upper half and keeps every byte below 128, control codes included, as itself.
// "no converter" or "failed" when glibc cannot.
std::string GlibcFromCp437(const std::string& cp437, const char* to = "UTF-8");

}  // namespace jolto::testing
