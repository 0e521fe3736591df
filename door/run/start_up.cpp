// Start-up in the fixed order the BBS's sysops know from the door's local screen.
#include "door/run/start_up.h"

#include "common/drop_file.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/last_read.h"
#include "common/text.h"
#include "door/io/text_display.h"
#include "door/io/utf8_probe.h"
#include "door/line/open_caller_line.h"
#include "door/run/area_access.h"
#include "door/run/banner.h"
#include "door/run/command_line.h"
#include "door/run/work_dir.h"

namespace jolto {

namespace {

// What a BBS would have put into the exit information, for a user run from the command line.
constexpr uint16_t kCommandLineMinutes = 60;
constexpr uint16_t kCommandLineDownloadKb = 1000;
constexpr int32_t kCommandLineSeconds = 3600;
constexpr uint8_t kRtsCtsFlowControl = 2;

// MM-DD-YY, as the BBS writes the login date.
std::string LoginDateText(const LocalTime& t) {
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year);
}

// Characters 4 and 5 of MM-DD-YY; text that is no number gives 0.
int LoginDayOf(const std::string& login_date) {
  if (login_date.size() < 5) return 0;
  int day = 0;
  for (char c : login_date.substr(3, 2)) {
    if (c < '0' || c > '9') return 0;
    day = day * 10 + (c - '0');
  }
  return day;
}

void SetCallerTerminal(DoorRun& run) {
  const RaUser& caller = run.exit_info.ExitUser;
  CallerTerminal terminal;
  terminal.Ansi = caller.UsesAnsi();
  terminal.PauseEachScreen = caller.PausesScreens();
  terminal.ScreenLength = caller.ScreenLength;
  terminal.LoginDay = LoginDayOf(run.exit_info.LoginDate);
  terminal.InactivitySeconds = run.bbs.Config.InactivitySeconds;
  terminal.ClearWithBreak = run.bbs.Config.ClearWithBreak != 0;
  run.io.SetTerminal(terminal);
}

void IdentifyCommandLineUser(DoorRun& run, const std::string& name) {
  DoorState& state = run.state;
  state.CallerRecordIndex = FindBbsUser(run.host, run.bbs, name);
  run.exit_info.ExitUser = ReadBbsUser(run.host, run.bbs, state.CallerRecordIndex);
  LocalTime now = run.env.Now();
  run.exit_info.ExitSpeed = 0;
  run.exit_info.TimeLimitMinutes = kCommandLineMinutes;
  run.exit_info.DownloadLimitKb = kCommandLineDownloadKb;
  run.exit_info.LoginDate = LoginDateText(now);
  run.exit_info.LoginSeconds =
      static_cast<uint32_t>(now.hour * 3600 + now.minute * 60 + now.second);
  SetCallerTerminal(run);
  state.RemotePort = 0;
  state.LimitStartSecs = run.io.SecondsNow();
  state.TimeLimitSecs = kCommandLineSeconds;
}

void IdentifyBbsCaller(DoorRun& run) {
  DoorState& state = run.state;
  run.exit_info_file = ReadExitInfo(run.host, run.bbs.ExitInfoDir, &run.exit_info);
  state.CallerRecordIndex = run.exit_info.UserRecordNumber;
  SetCallerTerminal(run);
  DropFileInfo drop =
      ReadDropFile(run.host, run.bbs.ExitInfoDir, [&run] { return run.io.SecondsNow(); });
  state.RemotePort = drop.RemotePort;
  state.CallerBaud = drop.CallerBaud;
  state.TimeLimitSecs = drop.TimeLimitSecs;
  state.LimitStartSecs = drop.LimitStartSecs;
}

// The caller's line taken for the door, and the sysop's terminal for the local screen unless it
// is the caller's line itself.
void OpenLine(DoorRun& run) {
  std::vector<int> caller_fds;
  if (run.state.RemotePort != 0) {
    run.line = OpenCallerLine(run.env, run.console, run.state.RemotePort);
    run.line->ComInit();
    run.line->ComSetFlowControl(kRtsCtsFlowControl);
    run.io.SetLine(run.line.get());
    caller_fds = run.line->Descriptors();
  }
  run.console.AttachTerminal(caller_fds);
}

// The id names the packet and reply files in the door's directories, and is one word of the
// archivers' and protocols' command lines, where a leading "-" would be read as an option.
void CheckBbsId(const std::string& id) {
  if (id.empty() || id.front() == '-' || id.find_first_of("/\\ ") != std::string::npos ||
      id.find("..") != std::string::npos) {
    FatalError("The BbsId \"" + id + "\" of Config.Jol cannot name a packet file");
  }
}

void ShowOpeningScreen(DoorRun& run) {
  // A blank cuts the screen short; which key it was does not matter.
  if (!ShowScreen(run.host, run.io, run.bbs.Config.DisplayFileDir, "JOL-OPEN", " ").found) {
    run.io.SendStr("Missing Jol-Open (Opening Screen)");
  }
}

// Whether this call speaks UTF-8 on the caller's line: as the sysop says, or, where he lets the
// callers choose, when the caller has chosen it or his terminal shows it does (asked only of a
// terminal that takes ANSI sequences).
bool SpeaksUtf8(DoorRun& run, const std::optional<UserRecord>& known) {
  if (run.io.Line() == nullptr) return false;
  switch (run.config.Utf8CallersMode()) {
    case Utf8Callers::kNo:
      return false;
    case Utf8Callers::kYes:
      return true;
    case Utf8Callers::kAsk:
      if (known && known->Utf8()) return true;
      return run.io.UsesAnsi() && ProbeUtf8(run.io) == Utf8Answer::kUtf8;
  }
  return false;
}

void FindOrAddDoorUser(DoorRun& run, std::optional<UserRecord> known) {
  if (known) {
    run.user = *known;
    return;
  }
  run.user = run.users.AddDoorUser(run.console, run.config, run.exit_info.ExitUser.RaUserName);
  run.state.SendHelpFile = true;
}

}  // namespace

void StartUp(DoorRun& run, const std::vector<std::string>& args) {
  DoorState& state = run.state;
  Env& env = run.env;
  run.io.ResetDoorIo();
  run.console.UseDirectWrites(false);
  state.WorkDir.clear();
  state.SendHelpFile = false;
  state.ErrorFlag = false;
  state.UploadOnly = false;
  state.StartTime = env.Now();
  state.StartStamp = PackDosDateTime(state.StartTime);

  run.console.LocalNotice(std::string(kStartBannerLine));
  run.console.LocalNotice(std::string(kSecondBannerLine));

  run.bbs = LoadBbsSetup(run.host);
  const std::string config_dir = LocateBbsFile(env, run.bbs, "Config.Jol");
  run.config = LoadDoorConfig(run.host, config_dir);
  // Nothing has been written yet, so ending here leaves every file as it was.
  CheckBbsId(run.config.BbsId);
  run.console.UseDirectWrites(run.config.DirectScreenWrites);
  if (run.bbs.Config.SharingAllowed == 0 || !env.ShareInstalled(run.bbs.MessageBaseDir)) {
    run.config.AltFileLocking = false;
  }

  state.StartDir = AddBackslash(CurrentDirectory(env));
  const std::string config_path = env.FullPath(config_dir + "Config.Jol");
  const std::string temp_origin =
      run.config.TempPath.empty()
          ? "the start directory, as the Temp File Path of " + config_path + " is empty"
          : "the Temp File Path \"" + run.config.TempPath + "\" of " + config_path;
  if (run.config.TempPath.empty()) run.config.TempPath = state.StartDir;
  state.WorkDir = CreateWorkDir(run.host, run.config.TempPath, temp_origin);

  run.areas = LoadMessageAreas(run.host, run.bbs);
  run.archivers = BuildArchiverTable(env);

  state.AreaAvailable.Clear();
  state.AreaSelected.Clear();
  state.AreaWritable.Clear();
  state.LastReadNext.Clear();
  state.CommandLineMode = false;

  run.users = OpenUserFile(env, UserFilePath(run.bbs.MessageBaseDir), run.host.retry);

  DoorCommandLine line = ParseCommandLine(args);
  state.CommandLineMode = line.CommandLineMode;
  state.UploadOnly = line.UploadOnly;
  if (state.CommandLineMode) {
    IdentifyCommandLineUser(run, line.UserName);
  } else {
    IdentifyBbsCaller(run);
    OpenLine(run);
    run.watch = ConsoleWatch::Offer(env, run.console, state.WorkDir);
    if (run.watch != nullptr) {
      run.watch->SetCaller(run.exit_info.ExitUser.RaUserName, state.RemotePort);
      run.io.SetWaitPartner(run.watch.get());
    }
  }

  state.CallerNameUpper = UpperCase(run.exit_info.ExitUser.RaUserName);
  // Looked for now, as the caller's choice of UTF-8 decides how the opening screen is sent; a
  // new caller is added at the place the sysop knows from the local screen.
  const std::optional<UserRecord> known = run.users.FindDoorUser(run.exit_info.ExitUser.RaUserName);
  run.io.DrawStatusLine();
  run.io.SetColor(15);
  run.io.ClearScreen();
  run.io.SetUtf8(SpeaksUtf8(run, known));
  ShowOpeningScreen(run);
  run.io.SendNewLine();
  run.io.SetColor(15);

  FindOrAddDoorUser(run, known);
  ComputeAreaAccess(state, run.areas, run.config, run.user, run.exit_info.ExitUser);

  run.base =
      std::make_unique<MessageBase>(run.host, run.bbs.MessageBaseDir, run.config.AltFileLocking);
  run.log_sink = std::make_unique<BbsLogSink>(run.host, run.bbs.Config, state.CommandLineMode);
  run.base->SetLogSink(run.log_sink.get());
  run.base->OpenMessageBase();
  state.LastReadBase.Values() = ReadLastRead(run.host, run.bbs, state.CallerRecordIndex);
  run.base->ReadMsgInfo();
  state.StartHighMsg = run.base->MsgInfo().HighMsg;
  state.LastReadNext = state.LastReadBase;
}

}  // namespace jolto
