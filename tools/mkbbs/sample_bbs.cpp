// Lays out the sample BBS as a real installation on drive C: would have it:
//   RA\          Config.Ra, Messages.Ra, Files.Ra, ExitInfo.Bbs, DorInfo1.Def, Config.Jol, RA.LOG
//   RA\MSGBASE\  the Hudson base, Users.Bbs, LastRead.Bbs, Users.Jol
//   RA\TXT\      display files        RA\TEMP\  the door's work directories
//   FILES\...\   the file areas with their Files.Bbs
#include "tools/mkbbs/sample_bbs.h"

#include <memory>
#include <vector>

#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/fatal_error.h"
#include "common/files_area.h"
#include "common/host/notice.h"
#include "common/hudson_base.h"
#include "common/last_read.h"
#include "common/text.h"
#include "common/user_file.h"
#include "tools/mkbbs/display_files.h"
#include "tools/mkbbs/file_areas.h"
#include "tools/mkbbs/mail_generator.h"
#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {
namespace {

// In minutes. ExitInfo.Bbs and DorInfo1.Def both take it from here, so the two drop files agree.
constexpr uint16_t kDemoTimeLimit = 60;
constexpr uint16_t kDemoDownloadLimitKb = 2000;
// The speed a remote demo caller connects at.
constexpr uint16_t kRemoteBaud = 19200;
// In messages: the default base of 3000 reports three times, and one below 1000 not at all.
constexpr uint32_t kProgressEvery = 1000;

// Creates rel one level at a time, since a parent must exist before its child: RA/MSGBASE/ makes
// RA/ and then RA/MSGBASE/. Levels already there are kept, which lets several calls share a
// parent. root must end in the separator, because the parts are simply appended to it.
void MakeDirs(Env& env, const std::string& root, const std::string& rel) {
  std::string path = root;
  for (size_t start = 0; start < rel.size();) {
    const size_t slash = rel.find('/', start);
    // Without a further slash the count is huge and substr cuts it at the end of rel, so a last
    // part with no trailing slash is still created.
    path += rel.substr(start, slash - start) + "/";
    if (!env.FileExists(path)) CheckIo(env.MakeDir(path), "Unable to create " + path);
    start = slash == std::string::npos ? rel.size() : slash + 1;
  }
}

// Any failure is fatal. The close is checked as well as the write, because a delayed write error
// may show up only there.
void WriteWholeFile(Env& env, const std::string& path, const void* data, size_t size) {
  std::unique_ptr<File> file;
  CheckIo(env.Create(path, &file), "Unable to create " + path);
  CheckIo(file->Write(data, size), "Error writing " + path);
  CheckIo(file->Close(), "Error closing " + path);
}

void WriteWholeFile(Env& env, const std::string& path, const std::string& bytes) {
  WriteWholeFile(env, path, bytes.data(), bytes.size());
}

// Decides which messages count as read: an area the user may not read leaves that user's pointer
// at 0.
bool CanRead(const SampleUser& user, const SampleArea& area) {
  return MeetsAccess(user.access.security, user.access.flags, area.read.security, area.read.flags);
}

NodeAddress ToNodeAddress(const SampleAddress& a) {
  return {a.zone, a.net, a.node, a.point};
}

void WriteConfigRa(Env& env, const std::string& ra_dir, const SampleSystem& system) {
  RaConfig config;
  config.DisplayFileDir = "C:\\RA\\TXT\\";
  config.MessageBaseDir = "C:\\RA\\MSGBASE\\";
  // Stops at the shorter of the two lists; slots beyond the system's addresses keep their default.
  // The order is kept because the areas refer to an address by its index.
  for (size_t i = 0; i < system.addresses.size() && i < kNodeAddressCount; ++i) {
    config.NodeAddresses[i] = ToNodeAddress(system.addresses[i]);
  }
  config.BbsName = system.bbs_name;
  config.DefaultOriginLine = system.default_origin;
  config.SysopName = system.sysop;
  config.LogFilePath = "C:\\RA\\RA.LOG";
  config.InactivitySeconds = 300;
  config.SharingAllowed = 1;
  config.LogStyle = 0;
  config.BbsLocation = system.location;
  config.ClearWithBreak = 0;
  // The record starts as zeros, so bytes the encoder does not set have a fixed value.
  std::vector<uint8_t> record(kRaConfigSize, 0);
  EncodeRaConfig(config, record.data());
  WriteWholeFile(env, ra_dir + "Config.Ra", record.data(), record.size());
}

// Expects at least one area, and the highest number last, because back() sets the size of the
// table.
void WriteMessagesRa(Env& env, const std::string& ra_dir, const SampleSystem& system) {
  // As many records as the highest area needs; the removed areas stay nameless.
  std::vector<uint8_t> bytes(system.areas.back().number * kRaMessageAreaSize, 0);
  for (const SampleArea& a : system.areas) {
    RaMessageArea area;
    area.AreaName = a.name;
    area.AreaType = a.type;
    area.MessageKinds = a.kinds;
    area.AreaAttributes = a.attributes;
    area.ReadSecurity = a.read.security;
    area.ReadFlags = a.read.flags;
    area.WriteSecurity = a.write.security;
    area.WriteFlags = a.write.flags;
    area.SysopSecurity = a.sysop.security;
    area.SysopFlags = a.sysop.flags;
    area.OriginLine = a.origin;
    area.AddressIndex = a.address_index;
    // A record's position is its area number, counted from 1: area 15 goes into the fifteenth
    // record, at 14 * kRaMessageAreaSize. An area numbered above the last one would be written
    // past the buffer.
    EncodeRaMessageArea(area, bytes.data() + (a.number - 1) * kRaMessageAreaSize);
  }
  WriteWholeFile(env, ra_dir + "Messages.Ra", bytes.data(), bytes.size());
}

void WriteFileAreas(Env& env, const std::string& root, const std::string& ra_dir,
                    const SampleSystem& system, uint64_t seed) {
  std::vector<FileAreaRecord> records;
  for (const SampleFileArea& area : system.file_areas) {
    records.push_back({area.name, area.dos_dir, area.access.security, area.access.flags});
    MakeDirs(env, root, area.host_dir);
    const std::string dir = root + area.host_dir;
    for (const SampleFile& f : area.files) {
      // The content is made from the file's entry and the seed, so equal seeds are meant to give
      // equal files.
      WriteWholeFile(env, dir + f.name, SampleFileBytes(f, seed));
    }
    WriteWholeFile(env, dir + "Files.Bbs", FilesBbsText(area));
  }
  const std::vector<uint8_t> bytes = EncodeFileAreas(records);
  WriteWholeFile(env, ra_dir + "Files.Ra", bytes.data(), bytes.size());
}

// Builds the record for both Users.Bbs and ExitInfo.Bbs, so the demo caller looks the same in
// each. HighMsgRead is not set here: it is known only once the message base is written, and both
// callers fill it in from ReadState.
RaUser MakeRaUser(const SampleUser& u) {
  RaUser user;
  user.RaUserName = u.name;
  user.City = u.city;
  user.DataPhone = u.data_phone;
  user.HomePhone = u.home_phone;
  user.LastTime = TimeHhMm(u.last_call);
  user.LastDate = DateMmDdYy(u.last_call);
  // Everybody pauses after a screenful; ANSI as the user chose.
  user.UserAttributes = static_cast<uint8_t>(0x04 | (u.ansi ? 0x08 : 0));
  user.AccessFlags = u.access.flags;
  user.NetmailCredit = u.netmail_credit;
  user.MsgsPosted = u.msgs_posted;
  user.SecurityLevel = u.access.security;
  user.TimesCalled = u.times_called;
  user.Uploads = u.uploads;
  user.Downloads = u.downloads;
  user.UploadKb = u.upload_kb;
  user.DownloadKb = u.download_kb;
  user.ScreenLength = u.screen_length;
  user.Group = u.group;
  return user;
}

// What the users have read: per user, the last message of each area posted before their last
// call.
struct ReadState {
  // Indexed by user, in the order of SampleSystem::users, then by area number minus 1.
  std::vector<LastReadRecord> pointers;
  // Per user, the highest message number read in any area; 0 when nothing was read.
  std::vector<uint16_t> highest;
};

// Leaves a base with no messages, whatever stood there before. PostMessage depends on that: it
// expects the first message to get number 1 and stops with a fatal error otherwise.
void CreateEmptyBase(Env& env, const std::string& base_dir, uint32_t messages) {
  HudsonMsgInfo info;
  // Numbers start at 1, so the lowest is known before anything is posted; a base that will stay
  // empty says 0.
  info.LowMsg = messages > 0 ? 1 : 0;
  uint8_t bytes[HudsonMsgInfo::kSize];
  info.Encode(bytes);
  WriteWholeFile(env, base_dir + "MsgInfo.Bbs", bytes, sizeof bytes);
  for (const char* name : {"MsgIdx.Bbs", "MsgHdr.Bbs", "MsgTxt.Bbs", "MsgToIdx.Bbs"}) {
    WriteWholeFile(env, base_dir + name, "", 0);
  }
  // A list left by an earlier run would name messages that are gone.
  for (const char* name : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
    // A fresh directory has no such lists, so removal is tried only where one exists.
    if (env.FileExists(base_dir + name)) CheckIo(env.RemoveFile(base_dir + name), name);
  }
}

// Adds one message through the base's own calls, in a fixed order: begin, fill the header, append
// the text, finish. The header has to be complete before FinishMessage. record is the zero-based
// position of the message in the base, one less than its number.
void PostMessage(MessageBase& base, const SampleMessage& m, uint32_t record) {
  base.BeginMessage(ToNodeAddress(m.orig));
  HudsonMsgHdr& h = base.NewHeader();
  h.ReplyTo = m.reply_to;
  // The header holds a zone in one byte; the sample's own zones 1, 21 and 90 fit.
  h.OrigZone = static_cast<uint8_t>(m.orig.zone);
  h.OrigNet = m.orig.net;
  h.OrigNode = m.orig.node;
  // Only netmail is addressed to a node; other messages keep the header's default destination.
  if (m.area_type == kAreaNetmail) {
    h.DestZone = static_cast<uint8_t>(m.dest.zone);
    h.DestNet = m.dest.net;
    h.DestNode = m.dest.node;
  }
  if (m.is_private) h.MsgAttr |= kMsgPrivate;
  if (m.local) h.MsgAttr |= kMsgLocal;
  if (m.received) h.MsgAttr |= kMsgReceived;
  h.PostTime = TimeHhMm(m.posted);
  h.PostDate = DateMmDdYy(m.posted);
  h.ToName = m.to;
  h.FromName = m.from;
  h.Subject = m.subject;
  base.AppendText(m.text);
  // Mail that came in from the network, and local mail that has gone out already, is not to be
  // sent again: posting it as local keeps it off the outbound lists and its unsent bit clear.
  uint8_t posted_as = m.area_type;
  if (!m.pending) {
    // The type passed to FinishMessage will be local, so the netmail bit has to be set by hand.
    if (m.area_type == kAreaNetmail) h.MsgAttr |= kMsgNetmail;
    posted_as = kLocalArea;
  } else if (m.area_type == kAreaNetmail) {
    h.NetAttr = 0x01;  // kill when sent
  }
  // Comparing HighMsg with the generator's number catches a base that numbers differently. The
  // last-read pointers are built from m.number and would point at the wrong messages if the two
  // drifted apart.
  if (base.FinishMessage(m.area, posted_as) != AppendResult::kPosted ||
      base.MsgInfo().HighMsg != m.number) {
    FatalError("Message base was not empty or is full");
  }
  // Comes after FinishMessage, since the index entry it marks belongs to the message just posted.
  if (m.received) base.MarkToIdxReceived(record);
}

// Posts the generated messages one by one and works out in the same pass what each user has read,
// so the messages need not be read back or kept in memory.
ReadState WriteMessageBase(Host& host, const std::string& base_dir, const SampleSystem& system,
                           uint64_t seed, uint32_t messages,
                           const std::function<void(const std::string&)>& progress) {
  CreateEmptyBase(host.env, base_dir, messages);
  // One entry per user, all zero: nobody has read anything yet.
  ReadState read{std::vector<LastReadRecord>(system.users.size(), LastReadRecord{}),
                 std::vector<uint16_t>(system.users.size(), 0)};

  MessageBase base(host, base_dir, host.env.ShareInstalled(base_dir));
  base.OpenMessageBase();
  MailGenerator generator(system, seed, MailPlan{messages, 1, 65535});
  for (uint32_t record = 0; !generator.Done(); ++record) {
    const SampleMessage m = generator.Next();
    PostMessage(base, m, record);
    // Relies on the generator naming only areas of this system; for another number, such as 13,
    // FindArea returns null.
    const SampleArea& area = *FindArea(system, m.area);
    for (size_t u = 0; u < system.users.size(); ++u) {
      // A message counts as read if it was posted before the user's last call, in an area the user
      // may read. One posted in the very minute of the call stays unread.
      if (m.posted < system.users[u].last_call && CanRead(system.users[u], area)) {
        // Later messages overwrite earlier ones, so the last match stays. If message 120 in area 5
        // is a user's last match, pointers[u][4] and highest[u] both end at 120.
        read.pointers[u][m.area - 1] = m.number;
        read.highest[u] = m.number;
      }
    }
    // record counts from 0, so the line for 1000 messages appears after record 999.
    if ((record + 1) % kProgressEvery == 0) {
      progress("  " + std::to_string(record + 1) + " of " + std::to_string(messages) + " messages");
    }
  }
  base.CloseMessageBase();
  return read;
}

// Both files hold one record per user in the same order, and a user's position links the two.
// WriteCallerFiles uses that position as the user record number, so the order must not differ
// between them.
void WriteUsers(Env& env, const std::string& base_dir, const SampleSystem& system,
                const ReadState& read) {
  std::string users;
  std::string last_read;
  for (size_t u = 0; u < system.users.size(); ++u) {
    RaUser user = MakeRaUser(system.users[u]);
    user.HighMsgRead = read.highest[u];
    const auto record = EncodeRaUser(user);
    users.append(record.begin(), record.end());
    const auto pointers = EncodeLastRead(read.pointers[u]);
    last_read.append(pointers.begin(), pointers.end());
  }
  WriteWholeFile(env, base_dir + "Users.Bbs", users);
  WriteWholeFile(env, base_dir + "LastRead.Bbs", last_read);
}

// What the BBS leaves for a door it starts: the demo caller at the local console, or on COM1.
void WriteCallerFiles(Env& env, const std::string& ra_dir, const SampleSystem& system,
                      const ReadState& read, bool remote) {
  // The same index picks the caller, the read state and the user record number below.
  const SampleUser& caller = system.users[system.demo_caller];
  // A speed of 0 stands for the local console; DorInfo1.Def then says COM0 and 0 BAUD,N,8,1.
  const uint16_t baud = remote ? kRemoteBaud : 0;
  RaExitInfo info;
  info.size = kExitInfoMaxSize;
  info.ExitSpeed = baud;
  info.ExitUser = MakeRaUser(caller);
  info.ExitUser.HighMsgRead = read.highest[system.demo_caller];
  info.LoginDate = DateMmDdYy(system.demo_call);
  info.TimeLimitMinutes = kDemoTimeLimit;
  // Seconds since midnight: the remainder drops the whole days, and a call at 19:30 gives 1170
  // minutes, or 70200 seconds.
  info.LoginSeconds = (system.demo_call % kMinutesPerDay) * 60;
  // Counts from 0, like the records that WriteUsers lays out.
  info.UserRecordNumber = static_cast<uint16_t>(system.demo_caller);
  info.DownloadLimitKb = kDemoDownloadLimitKb;
  const auto image = EncodeRaExitInfo(info);
  WriteWholeFile(env, ra_dir + "ExitInfo.Bbs", image.data(), image.size());

  // Splits the name at its first space, so Dave Kerrigan would give DAVE and KERRIGAN. A name
  // without a space would appear whole in both parts, as npos + 1 wraps round to 0.
  const std::string first = UpperCase(caller.name.substr(0, caller.name.find(' ')));
  const std::string last = UpperCase(caller.name.substr(caller.name.find(' ') + 1));
  const std::string sysop_first = UpperCase(system.sysop.substr(0, system.sysop.find(' ')));
  const std::string sysop_last = UpperCase(system.sysop.substr(system.sysop.find(' ') + 1));
  // The lines carry no labels, so a reader knows each one by its position: one added or left out
  // would shift all that follow.
  const std::string lines[] = {system.bbs_name,
                               sysop_first,
                               sysop_last,
                               remote ? "COM1" : "COM0",
                               std::to_string(baud) + " BAUD,N,8,1",
                               " 0",
                               first,
                               last,
                               caller.city,
                               caller.ansi ? "1" : "0",
                               std::to_string(caller.access.security),
                               std::to_string(kDemoTimeLimit)};
  std::string drop;
  // Every line ends in CR LF, the last one too.
  for (const std::string& l : lines) drop += l + "\r\n";
  WriteWholeFile(env, ra_dir + "DorInfo1.Def", drop);
}

void WriteLog(Env& env, const std::string& ra_dir, const SampleSystem& system) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string log;
  // Formats one entry. With seed 1 the demo call gives a line that starts > 10-Jan 19:30:00 RA.
  // Seconds are fixed at 00 because the sample's clock counts minutes.
  const auto line = [&](SampleMinute when, const std::string& text) {
    const LocalTime t = ToLocalTime(when);
    log += "> " + PadLeft(std::to_string(t.day), '0', 2) + "-" +
           kMonths[static_cast<size_t>(t.month - 1)] + " " + TimeHhMm(when) + ":00 RA   " + text +
           "\r\n";
  };
  // MakeUsers puts the sysop first.
  const SampleUser& sysop = system.users[0];
  const SampleUser& caller = system.users[system.demo_caller];
  // The entries are written in order of time: 07:40, 07:52, 19:30 and 19:31 on the day of the demo
  // call.
  line(sysop.last_call, sysop.name + " on-line at LOCAL");
  line(sysop.last_call + 12, sysop.name + " off-line");
  line(system.demo_call, caller.name + " on-line at LOCAL");
  // The log ends here without an off-line entry, as the demo caller is still in the door.
  line(system.demo_call + 1, "Executing door: Jolto offline mail");
  WriteWholeFile(env, ra_dir + "RA.LOG", log);
}

void WriteDisplayFiles(Env& env, const std::string& dir, const SampleSystem& system) {
  for (const DisplayFile& f : MakeDisplayFiles(system)) WriteWholeFile(env, dir + f.name, f.bytes);
}

// The default protocol paths name drive C: of a DOS installation, which this host need not map;
// a program missing there only leaves its slot inactive, so the host's notice about the unmapped
// drive would just alarm the user.
class DropNotices : public NoticeSink {
 public:
  void LocalNotice(const std::string&) override {}
};

// Starts from the door's defaults and changes what the sample needs. The notice sink is replaced
// only around MakeDefaultConfig.
ConfigRecord MakeDoorConfig(Host& host, const SampleSystem& system) {
  DropNotices quiet;
  host.env.SetNoticeSink(&quiet);
  ConfigRecord config = MakeDefaultConfig(host.env, &host.notice);
  // Must happen before the function returns: quiet is a local object, and the Env would otherwise
  // keep a pointer to it after it is gone.
  host.env.SetNoticeSink(&host.notice);
  config.BbsId = system.packet_id;
  config.BbsPhone = system.phone;
  // The DOS name of kTempHostDir, which WriteSampleBbs has created by now.
  config.TempPath = "C:\\RA\\TEMP\\";
  config.AltFileLocking = true;
  // A caller on a terminal of today gets the screens' boxes as they are meant.
  config.SetUtf8CallersMode(Utf8Callers::kAsk);
  // A reply to a message names it, as the BBS's own replies do.
  config.ConfigFlags |= ConfigRecord::kLinkReplies;
  for (size_t i = 0; i < kBulletinNames.size(); ++i) config.Bulletins[i] = kBulletinNames[i];
  for (const SampleArea& a : system.areas) {
    AreaConfig& area = config.Area(a.number);
    // Address indexes count from 0 and network numbers from 1: the science fiction area with index
    // 2 gets network 3. Local areas belong to no network.
    if (a.type != kAreaLocal) area.Networks.Set(a.address_index + 1, true);
    // Of the sample's areas, only netmail is kept from using characters above 127.
    area.SetAllowHiBit(a.type != kAreaNetmail);
  }
  // Announcements go to every caller; the test area never leaves the board.
  config.Area(2).Availability = ChoiceMode::kYes;
  config.Area(15).Availability = ChoiceMode::kNo;
  // The area numbers written out from here on, and those in WriteDoorFiles, refer to the list in
  // MakeAreas; renumbering an area there means changing them too.
  config.Area(1).AllowAnsi = true;
  config.Area(5).ShortName = "BBS-SOFTWARE";
  config.Area(10).ShortName = "SCI-FI";
  config.Area(6).SetKeepTearLine(true);
  return config;
}

// Saves the door's configuration and creates its user file with two callers. The configuration
// comes first because MakeNewUser builds both records from it.
void WriteDoorFiles(Host& host, const std::string& ra_dir, const std::string& base_dir,
                    const SampleSystem& system) {
  Env& env = host.env;
  const ConfigRecord config = MakeDoorConfig(host, system);
  SaveConfigFile(env, ra_dir, config, &host.notice);

  const SampleUser& caller = system.users[system.demo_caller];
  UserRecord user = MakeNewUser(config, caller.name);
  // The same moment as the caller's last call in Users.Bbs, so door and BBS agree on it.
  user.LastUsed = PackDosDateTime(ToLocalTime(caller.last_call));
  user.PackerChar = 'Z';
  user.ProtocolChar = 'Z';
  // The demo caller has access to all of these: area 12, for one, asks for level 20 and flag 0x04,
  // and the caller has level 50 and flags 0x05.
  for (int area : {1, 3, 4, 5, 6, 7, 12}) user.ActiveAreas.Set(area, true);
  user.SetScanAllAreas(true);

  // A caller whose reader takes Blue Wave packets.
  const SampleUser& reader = system.users[system.bluewave_caller];
  UserRecord bluewave = MakeNewUser(config, reader.name);
  bluewave.LastUsed = PackDosDateTime(ToLocalTime(reader.last_call));
  bluewave.PackerChar = 'Z';
  bluewave.ProtocolChar = 'Z';
  bluewave.MailType = UserRecord::kMailBlueWave;
  // Open from level 10, so this caller's level 20 is enough for each.
  for (int area : {1, 6, 9, 10}) bluewave.ActiveAreas.Set(area, true);

  const std::string path = UserFilePath(base_dir);
  // Puts an empty file in place before opening it, so records from an earlier run do not stay in
  // front of the new ones.
  WriteWholeFile(env, path, "", 0);
  UserFile users = OpenUserFile(env, path, kSingleAttempt);
  users.AppendUserRecord(user);
  users.AppendUserRecord(bluewave);
  users.Close();
}

}  // namespace

// Runs the writers in the order they depend on each other: directories first, then the
// configuration, then the messages, and last the files that need to know what has been read.
SampleBbsSummary WriteSampleBbs(Host& host, const std::string& root, uint64_t seed,
                                uint32_t messages,
                                const std::function<void(const std::string&)>& progress,
                                bool remote_caller) {
  Env& env = host.env;
  const SampleSystem system = MakeSampleSystem(seed);
  // The parent RA/ comes into being on the way to the first of these; the file areas' directories
  // are made later, by WriteFileAreas.
  for (const char* dir : {kMsgBaseHostDir, kDisplayHostDir, kTempHostDir}) {
    MakeDirs(env, root, dir);
  }
  const std::string ra_dir = root + kRaHostDir;
  const std::string base_dir = root + kMsgBaseHostDir;

  progress("Writing the BBS configuration and areas");
  WriteConfigRa(env, ra_dir, system);
  WriteMessagesRa(env, ra_dir, system);
  WriteFileAreas(env, root, ra_dir, system, seed);
  WriteDisplayFiles(env, root + kDisplayHostDir, system);
  WriteLog(env, ra_dir, system);

  progress("Writing " + std::to_string(messages) + " messages");
  // Has to come before WriteUsers and WriteCallerFiles, which both store the read state it
  // returns.
  const ReadState read = WriteMessageBase(host, base_dir, system, seed, messages, progress);

  progress("Writing users, the caller's drop files and the door's files");
  WriteUsers(env, base_dir, system, read);
  WriteCallerFiles(env, ra_dir, system, read, remote_caller);
  WriteDoorFiles(host, ra_dir, base_dir, system);

  return SampleBbsSummary{system.packet_id, system.users[system.demo_caller].name,
                          system.users[system.bluewave_caller].name, messages};
}

}  // namespace jolto::mkbbs
