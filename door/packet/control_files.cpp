// Writing CONTROL.DAT and DOOR.ID.
#include "door/packet/control_files.h"

#include <vector>

#include "common/fatal_error.h"
#include "common/text.h"
#include "door/packet/text_file_writer.h"

namespace jolto {
namespace {

// Gives month-day-year,hour:minute:second with a four-digit year. Only the last two digits of
// t.year count: 80 to 99 become 19xx and 0 to 79 become 20xx, so 1999 gives "1999" and 2024 gives
// "2024".
std::string PacketDateLine(const LocalTime& t) {
  int yy = t.year % 100;
  std::string year = (yy >= 80 ? "19" : "20") + TwoDigits(yy);
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + year + "," + TwoDigits(t.hour) + ":" +
         TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// Takes kilobytes and returns the text of the number of bytes: 5 gives 5120.
std::string Kilobytes(int32_t kb) {
  return NumberText(kb * 1024);
}

std::string ScreenLine(const std::string& name, bool ansi) {
  // An unset screen still yields a line, an empty one, so the lines after it keep their places.
  if (name.empty()) return "";
  return name + (ansi ? ".ANS" : ".ASC");
}

std::string ConferenceLabel(const DoorRun& run, int area) {
  const std::string& short_name = run.config.Area(area).ShortName;
  if (!short_name.empty()) return short_name;
  // Without a short name the label is the area name cut to 12 characters; a shorter name is taken
  // whole.
  return run.areas.Area(area).AreaName.substr(0, 12);
}

// Writes the lines in the order given. create_text goes with a failure to create the file,
// write_text with a failure on a line.
void WriteLines(Env& env, const std::string& path, const std::vector<std::string>& lines,
                const std::string& create_text, const std::string& write_text) {
  TextFileWriter file;
  CheckIo(file.Create(env, path), create_text);
  for (const std::string& line : lines) CheckIo(file.WriteLine(line), write_text);
  // Every line's write was checked; the close is not.
  (void)file.Close();
}

}  // namespace

PerArea<bool> ConferenceList(const DoorRun& run) {
  PerArea<bool> listed;
  for (int area = 1; area <= PerArea<bool>::kAreas; ++area) {
    // The export counts must be final here: an area the caller may not read is listed only if its
    // count is above 0.
    listed[area] = run.state.AreaAvailable[area] || run.state.AreaExportCount[area] > 0;
  }
  return listed;
}

// A reader finds the values by line position, so a line must not be dropped or moved, even when it
// is empty.
void WriteControlDat(DoorRun& run) {
  const RaConfig& bbs = run.bbs.Config;
  const RaUser& u = run.exit_info.ExitUser;
  const LocalTime& start = run.state.StartTime;
  bool ansi = run.io.UsesAnsi();
  std::string name_upper = UpperCase(u.RaUserName);

  PerArea<bool> listed = ConferenceList(run);
  // Number and label alternate, two entries to a conference. They are collected first because
  // their count goes out ahead of them.
  std::vector<std::string> pairs;
  for (int area = 1; area <= PerArea<bool>::kAreas; ++area) {
    if (!listed[area]) continue;
    pairs.push_back(NumberText(area));
    pairs.push_back(ConferenceLabel(run, area));
  }

  // The count leaves out conference 0, "Default", which is written as well: with areas 1 and 5
  // listed, pairs holds 4 entries, the count line is 2, and three conferences follow.
  std::vector<std::string> lines = {
      bbs.BbsName,
      bbs.BbsLocation,
      run.config.BbsPhone,
      bbs.SysopName + ", Sysop",
      "42," + UpperCase(run.config.BbsId),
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
  int32_t limit = run.exit_info.TimeLimitMinutes;
  int32_t dl_limit = run.exit_info.DownloadLimitKb;
  // Limits go out as total, remainder and used. With 60 minutes and 25 used the lines are 60, 35
  // and 25; the download figures follow the same order, in bytes.
  std::vector<std::string> tail = {
      ScreenLine(run.config.WelcomeScreen, ansi),
      ScreenLine(run.config.NewsScreen, ansi),
      ScreenLine(run.config.GoodbyeScreen, ansi),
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
  // The file name is appended directly, so WorkDir must already end in a path separator.
  WriteLines(run.env, run.state.WorkDir + "CONTROL.DAT", lines, "Error rewriting CONTROL.DAT",
             "Error writing Control.Dat");
}

// The text is the same for every caller. CONTROLNAME is the name a reader addresses its control
// messages to, and the CONTROLTYPE lines list the requests the door announces.
void WriteDoorId(DoorRun& run) {
  WriteLines(run.env, run.state.WorkDir + "DOOR.ID",
             {"DOOR = Jolto", "VERSION = 1.01", "SYSTEM = Remote Access", "CONTROLNAME = JOLTO",
              "CONTROLTYPE = ADD", "CONTROLTYPE = DROP", "CONTROLTYPE = RESET",
              "CONTROLTYPE = BLTS", "CONTROLTYPE = FILES", "CONTROLTYPE = NEWS"},
             "Error rewriting DOOR.ID", "Error writing Door.Id");
}

}  // namespace jolto
