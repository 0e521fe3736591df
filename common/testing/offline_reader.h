// Debian's multimail as the caller's offline reader, on a pseudo-terminal: started on a packet
// with a home of its own, the editor it runs for a reply a script that writes the reply's text,
// and brought from the packet's opening screens to its list of areas.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "common/testing/pty_screen.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {

inline const std::string kOfflineReader = "/usr/bin/mm";

// The editor script writes the lines as the reply's text and dates the file ahead, since the
// reader takes a file whose time has not moved for a letter left unwritten. The reader lists
// the packet's "Active" areas, or "All".
inline bool StartOfflineReader(PtyScreen& reader, const std::string& home,
                               const std::string& editor_script, const std::string& packet,
                               const std::vector<std::string>& reply_lines,
                               const std::string& area_mode = "Active") {
  std::string text;
  for (const std::string& line : reply_lines) text += line + "\\n";
  WriteText(editor_script, "printf '" + text +
                               "' > \"$1\"\n"
                               "touch -d 2099-01-01 \"$1\"\n");
  PtyOptions options;
  options.dir = home;
  return reader.Start(
      kOfflineReader,
      {"-editor", "/bin/sh " + editor_script, "-UseTaglines", "No", "-AreaMode", area_mode,
       "-LetterSort", "Number", "-UseColors", "No", "-ClockMode", "Off", "-Mouse", "No", packet},
      {"HOME=" + home, "PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C.UTF-8"}, options);
}

// A new home: the reader writes its configuration and may ask whether to edit it first. Then
// the packet's opening screen, then its bulletins, which are not wanted.
inline bool OpenToAreas(PtyScreen& reader) {
  if (!reader.WaitFor(
          [&] { return reader.Contains("Edit .mmailrc now?") || reader.Contains("ANSI View:"); })) {
    return false;
  }
  if (reader.Contains("Edit .mmailrc now?")) reader.Send("n\r");
  if (!reader.WaitForText("ANSI View:")) return false;
  reader.TypeChar('q');
  if (!reader.WaitForText("View bulletins / new files?")) return false;
  reader.TypeChar('n');
  return reader.WaitForText("Active Areas");
}

// Answers the letter the reader shows, from the demo caller: in the area offered, under the
// subject typed over the one offered (that one kept when subject is empty), and, where the
// area asks, private or not as make_private says ('y' or 'n'; 0 where it does not ask). With
// `again` a reply to it is written already, and is left as it is. True once the reader has
// left the reply's header.
inline bool ReplyToLetter(PtyScreen& reader, const std::string& subject, char32_t make_private,
                          bool again = false) {
  reader.TypeChar('r');
  if (again) {
    if (!reader.WaitForText("A reply exists. Re-edit it?")) return false;
    reader.TypeChar('n');
  }
  if (!reader.WaitForText("Reply goes to area:")) return false;
  reader.Send("\r");
  if (!reader.WaitForText("From: JOHN SMITH")) return false;
  if (!subject.empty()) {
    reader.Type(subject);
    // A long subject scrolls in its field: its end shows.
    if (!reader.WaitForText(
            subject.substr(subject.size() - std::min<size_t>(subject.size(), 30)))) {
      return false;
    }
  }
  reader.Send("\r");
  if (make_private != 0) {
    if (!reader.WaitForText("Make letter private?")) return false;
    reader.TypeChar(make_private);
  }
  return reader.WaitFor([&] {
    return !reader.Contains("From: JOHN SMITH") && !reader.Contains("Make letter private?");
  });
}

}  // namespace jolto::testing
