// glibc's IBM437 converter, for tests.
#include "common/testing/glibc_cp437.h"

#include <iconv.h>

namespace jolto::testing {

// Converts the whole string in one iconv call, and answers with a fixed phrase when the converter
// is missing or the conversion fails.
std::string GlibcFromCp437(const std::string& cp437, const char* to) {
  iconv_t cd = iconv_open(to, "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "no converter";
  std::string in = cp437;
  // Four bytes a character are enough for UTF-8 and UTF-32LE; the unused tail is cut off below.
  std::string out(4 * in.size() + 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t in_left = in.size();
  size_t out_left = out.size();
  const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "failed";
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace jolto::testing
