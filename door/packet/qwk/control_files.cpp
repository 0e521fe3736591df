// Writing CONTROL.DAT, DOOR.ID and TOREADER.EXT.
#include "door/packet/qwk/control_files.h"

#include <memory>
#include <string_view>
#include <vector>

#include "common/fatal_error.h"
#include "common/text.h"

namespace jolto {
namespace {

// Each writer gathers its whole file as a list of lines and hands it to WriteLines, which joins
// them with CRLF and makes the file in the work directory; the small helpers turn dates, sizes,
// screen names and conferences into text. CONTROL.DAT has no keys: a value is known by its place
// alone, so an empty one must still take up a line. CONTROL.DAT and TOREADER.EXT walk the
// conference list they are given in its own order.
std::string PacketDateLine(const LocalTime& t) {
  int yy = t.year % 100;
  // The century comes from the two digits alone, which covers 1980 to 2079: 1992 leaves 92 and
  // gives "1992", 2005 leaves 5 and gives "2005".
  std::string year = (yy >= 80 ? "19" : "20") + TwoDigits(yy);
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + year + "," + TwoDigits(t.hour) + ":" +
         TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// Kilobytes as a count of bytes: 100 gives "102400". The product is 32-bit, which holds for counts
// up to 2097151; a negative count stays negative.
std::string Kilobytes(int32_t kb) {
  return NumberText(kb * 1024);
}

// No name gives an empty text rather than a bare extension; the caller still writes it as a line,
// so the values after it keep their places.
std::string ScreenLine(const std::string& name, bool ansi) {
  if (name.empty()) return "";
  return name + (ansi ? ".ANS" : ".ASC");
}

std::string ConferenceLabel(const PacketInput& in, int area) {
  // An extended packet has room for the whole name, which the short name only stands in for.
  if (QwkeActive(in.config, in.user)) return in.areas.Area(area).AreaName;
  // A configured short name wins; without one the area name is cut to twelve characters, "A rather
  // long area name" becoming "A rather lon".
  const std::string& short_name = in.config.Area(area).ShortName;
  if (!short_name.empty()) return short_name;
  return in.areas.Area(area).AreaName.substr(0, 12);
}

// The lines go out in one write, which is checked as each line's would be.
void WriteLines(Env& env, const std::string& path, const std::vector<std::string>& lines,
                const std::string& create_text, const std::string& write_text) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  std::unique_ptr<File> file;
  CheckIo(env.Create(path, &file), create_text);
  if (!text.empty()) CheckIo(file->Write(text.data(), text.size()), write_text);
  IgnoreStatus(file->Close(), "the lines' write was checked; the close is not");
}

// The letters go out in a fixed order: a, kind, R, type, F. A selected, read-only echomail area
// for public mail that the sysop forces gives "aOREF".
std::string ConferenceFlags(const PacketInput& in, const PacketArea& conference) {
  // By MessageKinds and by AreaType; a value no BBS writes tells the reader nothing.
  static constexpr std::string_view kKinds = "XPO";
  static constexpr std::string_view kTypes = "LNE";
  const int area = conference.number;
  const RaMessageArea& a = in.areas.Area(area);
  std::string flags;
  if (conference.selected) flags += 'a';
  // The test against the size also keeps the index inside the string: a stored 3 or more adds no
  // letter.
  if (a.MessageKinds < kKinds.size()) flags += kKinds[a.MessageKinds];
  if (!conference.writable) flags += 'R';
  if (a.AreaType < kTypes.size()) flags += kTypes[a.AreaType];
  if (in.config.Area(area).Availability == ChoiceMode::kYes) flags += 'F';
  return flags;
}

}  // namespace

void WriteControlDat(const PacketInput& in, const std::vector<PacketArea>& conferences) {
  const RaConfig& bbs = in.bbs.Config;
  const RaUser& u = in.exit_info.ExitUser;
  const LocalTime& start = in.start_time;
  const bool ansi = in.ansi;
  std::string name_upper = UpperCase(u.RaUserName);

  // Two entries for each conference, its number and then its label; the count line below halves
  // the size, six entries giving "3".
  std::vector<std::string> pairs;
  for (const PacketArea& conference : conferences) {
    pairs.push_back(NumberText(conference.number));
    pairs.push_back(ConferenceLabel(in, conference.number));
  }

  std::vector<std::string> lines = {
      bbs.BbsName,
      bbs.BbsLocation,
      in.config.BbsPhone,
      bbs.SysopName + ", Sysop",
      "42," + UpperCase(in.config.BbsId),
      PacketDateLine(start),
      name_upper,
      "",
      "0",
      "0",
      NumberText(static_cast<int32_t>(pairs.size() / 2)),
      "0",
      "Default",
  };
  lines.insert(lines.end(), pairs.begin(), pairs.end());
  // What is left of a limit is not held at zero: 60 minutes allowed and 75 used give "-15".
  int32_t limit = in.exit_info.TimeLimitMinutes;
  int32_t dl_limit = in.exit_info.DownloadLimitKb;
  std::vector<std::string> tail = {
      ScreenLine(in.config.WelcomeScreen, ansi),
      ScreenLine(in.config.NewsScreen, ansi),
      ScreenLine(in.config.GoodbyeScreen, ansi),
      "0",
      NumberText(u.ScreenLength),
      name_upper,
      u.RaUserName,
      u.City,
      u.DataPhone,
      u.HomePhone,
      NumberText(u.SecurityLevel),
      "99-99-99",
      u.LastDate,
      u.LastTime,
      NumberText(u.TimesCalled),
      "0",
      Kilobytes(u.DownloadKb),
      NumberText(u.Downloads),
      Kilobytes(u.UploadKb),
      NumberText(u.Uploads),
      NumberText(limit),
      NumberText(limit - u.MinutesToday),
      NumberText(u.MinutesToday),
      Kilobytes(dl_limit),
      Kilobytes(dl_limit - u.TodayKb),
      Kilobytes(u.TodayKb),
      TwoDigits(start.hour) + ":" + TwoDigits(start.minute),
      TwoDigits(start.month) + "-" + TwoDigits(start.day) + "-" + TwoDigits(start.year),
      bbs.BbsName,
  };
  lines.insert(lines.end(), tail.begin(), tail.end());
  WriteLines(in.host.env, in.work_dir + "CONTROL.DAT", lines, "Error rewriting CONTROL.DAT",
             "Error writing Control.Dat");
}

// Writes without asking whether the packet is extended, so that choice lies with the caller.
void WriteToReaderExt(const PacketInput& in, const std::vector<PacketArea>& conferences) {
  std::vector<std::string> lines;
  for (const PacketArea& conference : conferences) {
    lines.push_back("AREA " + NumberText(conference.number) + " " +
                    ConferenceFlags(in, conference));
  }
  WriteLines(in.host.env, in.work_dir + "TOREADER.EXT", lines, "Error rewriting TOREADER.EXT",
             "Error writing Toreader.Ext");
}

void WriteDoorId(Env& env, const std::string& work_dir) {
  WriteLines(env, work_dir + "DOOR.ID",
             {"DOOR = Jolto", "VERSION = 1.01", "SYSTEM = Remote Access", "CONTROLNAME = JOLTO",
              "CONTROLTYPE = ADD", "CONTROLTYPE = DROP", "CONTROLTYPE = RESET",
              "CONTROLTYPE = BLTS", "CONTROLTYPE = FILES", "CONTROLTYPE = NEWS"},
             "Error rewriting DOOR.ID", "Error writing Door.Id");
}

}  // namespace jolto
