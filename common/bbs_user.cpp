// Users.Bbs and ExitInfo.Bbs records and their files, and the BBS log line.
#include "common/bbs_user.h"

#include <algorithm>
#include <vector>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"

namespace jolto {

namespace {

// Users.Bbs
constexpr size_t kNameAt = 0;
// Widths count characters only. The length byte in front comes on top, so the name takes 36 bytes
// and the city starts at 36.
constexpr size_t kNameWidth = 35;
constexpr size_t kCityAt = 36;
constexpr size_t kDataPhoneAt = 78;
constexpr size_t kPhoneWidth = 12;
// The city has no width of its own; it may fill the room up to the data phone.
constexpr size_t kCityRoom = kDataPhoneAt - kCityAt - 1;
constexpr size_t kHomePhoneAt = 91;
constexpr size_t kLastTimeAt = 104;
constexpr size_t kLastTimeWidth = 5;
constexpr size_t kLastDateAt = 110;
constexpr size_t kDateWidth = 8;
constexpr size_t kUserAttributesAt = 119;
constexpr size_t kAccessFlagsAt = 120;
constexpr size_t kNetmailCreditAt = 124;
constexpr size_t kNetmailPendingAt = 126;
constexpr size_t kMsgsPostedAt = 128;
constexpr size_t kHighMsgReadAt = 130;
constexpr size_t kSecurityLevelAt = 132;
constexpr size_t kTimesCalledAt = 134;
constexpr size_t kUploadsAt = 136;
constexpr size_t kDownloadsAt = 138;
constexpr size_t kUploadKbAt = 140;
constexpr size_t kDownloadKbAt = 142;
constexpr size_t kTodayKbAt = 144;
constexpr size_t kMinutesTodayAt = 146;
constexpr size_t kScreenLengthAt = 148;
constexpr size_t kGroupAt = 152;

// These checks tie each text's offset to the end of the one before it: offset, plus one length
// byte, plus width, as in 0 + 1 + 35 = 36. Changing one offset or width alone stops the build
// instead of shifting fields in the users' file.
static_assert(kNameAt + 1 + kNameWidth == kCityAt);
// Posting changes these two, written together.
static_assert(kMsgsPostedAt == kNetmailPendingAt + 2);
static_assert(kDataPhoneAt + 1 + kPhoneWidth == kHomePhoneAt);
static_assert(kHomePhoneAt + 1 + kPhoneWidth == kLastTimeAt);
static_assert(kLastTimeAt + 1 + kLastTimeWidth == kLastDateAt);
static_assert(kLastDateAt + 1 + kDateWidth == kUserAttributesAt);
// The group is the highest field used, so this keeps decoding and encoding inside the record.
static_assert(kGroupAt < kRaUserSize);

// ExitInfo.Bbs
constexpr size_t kExitSpeedAt = 0;
// A whole user record is embedded here, so a user field's place in ExitInfo.Bbs is 241 plus its
// offset in the record; the pending netmail count is at 241 + 126 = 367.
constexpr size_t kExitUserAt = 241;
constexpr size_t kNetmailEnteredAt = 418;
constexpr size_t kEchomailEnteredAt = 419;
constexpr size_t kLoginDateAt = 426;
constexpr size_t kTimeLimitMinutesAt = 435;
constexpr size_t kLoginSecondsAt = 437;
constexpr size_t kUserRecordNumberAt = 445;
constexpr size_t kDownloadLimitKbAt = 451;

static_assert(kExitUserAt + kRaUserSize <= kNetmailEnteredAt);
static_assert(kLoginDateAt + 1 + kDateWidth == kTimeLimitMinutesAt);
// Keeps the last field inside the full-size image, from which the fields are decoded even when the
// file itself is shorter.
static_assert(kDownloadLimitKbAt + 2 <= kExitInfoMaxSize);

constexpr size_t kUsersPerChunk = 20;
// The line the log receives is a PString: text and CR LF together.
constexpr size_t kMaxLogLine = 255;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string MonthName(int month) {
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
}

// Only styles 0, 1 and 3 have a prefix; style 2 and unknown values log the bare message. The
// prefix counts towards the length limit in WriteLogLine.
std::string LogPrefix(uint8_t style, const LocalTime& t) {
  switch (style) {
    case 0:
      return "> " + TwoDigits(t.day) + "-" + MonthName(t.month) + " " + TwoDigits(t.hour) + ":" +
             TwoDigits(t.minute) + ":" + TwoDigits(t.second) + " RAJO ";
    case 1:
      return "> " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second) +
             "  ";
    case 3:
      return TwoDigits(t.day) + "-" + MonthName(t.month) + "-" + TwoDigits(t.year) + " " +
             TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + "  ";
    default:
      return std::string();
  }
}

// The number is widened to 64 bits before multiplying, so large record numbers do not overflow. It
// must not be negative: -1 would become 4294967295 and point far past the file.
uint64_t UserOffset(int32_t record) {
  return static_cast<uint64_t>(static_cast<uint32_t>(record)) * kRaUserSize;
}

// Returns an open file or ends in a fatal error, so callers need not test for null. Nothing is
// denied to other programs, since the BBS and other nodes may have the file open too. Callers
// close it themselves to have the result of the close checked.
std::unique_ptr<File> OpenUsersBbs(Host& host, const BbsSetup& setup, OpenMode mode) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, UsersBbsPath(host.env, setup), mode, ShareMode::kDenyNone,
                     host.retry, &file)) {
    FatalError("Unable to reset Users.Bbs");
  }
  return file;
}

// NetmailPending and MsgsPosted as they lie side by side in the record.
std::array<uint8_t, 4> CountBytes(uint16_t pending, uint16_t posted) {
  std::array<uint8_t, 4> bytes{};
  PutU16(bytes.data(), pending);
  PutU16(bytes.data() + 2, posted);
  return bytes;
}

}  // namespace

// The argument must hold kRaUserSize bytes. The raw record is kept beside the decoded fields,
// because EncodeRaUser starts from it.
RaUser DecodeRaUser(const uint8_t* r) {
  RaUser u;
  std::copy_n(r, kRaUserSize, u.image.begin());
  u.RaUserName = GetPString(r + kNameAt, kNameWidth);
  // The room is 78 - 36 - 1 = 41 characters, so a larger length byte cannot pull the phone number
  // into the city.
  u.City = GetPString(r + kCityAt, kCityRoom);
  u.DataPhone = GetPString(r + kDataPhoneAt, kPhoneWidth);
  u.HomePhone = GetPString(r + kHomePhoneAt, kPhoneWidth);
  u.LastTime = GetPString(r + kLastTimeAt, kLastTimeWidth);
  u.LastDate = GetPString(r + kLastDateAt, kDateWidth);
  u.UserAttributes = r[kUserAttributesAt];
  std::copy_n(r + kAccessFlagsAt, u.AccessFlags.size(), u.AccessFlags.begin());
  u.NetmailCredit = GetU16(r + kNetmailCreditAt);
  u.NetmailPending = GetU16(r + kNetmailPendingAt);
  u.MsgsPosted = GetU16(r + kMsgsPostedAt);
  u.HighMsgRead = GetU16(r + kHighMsgReadAt);
  u.SecurityLevel = GetU16(r + kSecurityLevelAt);
  u.TimesCalled = GetU16(r + kTimesCalledAt);
  u.Uploads = GetU16(r + kUploadsAt);
  u.Downloads = GetU16(r + kDownloadsAt);
  u.UploadKb = GetU16(r + kUploadKbAt);
  u.DownloadKb = GetU16(r + kDownloadKbAt);
  u.TodayKb = GetU16(r + kTodayKbAt);
  u.MinutesToday = GetU16(r + kMinutesTodayAt);
  u.ScreenLength = GetU16(r + kScreenLengthAt);
  u.Group = r[kGroupAt];
  return u;
}

// Lays the fields over the image kept by DecodeRaUser, so bytes without a field, such as 150 and
// 151, go back as they were read. A field added to the decoder must be added here too, or changes
// to it are lost on writing.
std::array<uint8_t, kRaUserSize> EncodeRaUser(const RaUser& u) {
  std::array<uint8_t, kRaUserSize> out = u.image;
  uint8_t* r = out.data();
  OverlayPString(r + kNameAt, kNameWidth, u.RaUserName);
  OverlayPString(r + kCityAt, kCityRoom, u.City);
  OverlayPString(r + kDataPhoneAt, kPhoneWidth, u.DataPhone);
  OverlayPString(r + kHomePhoneAt, kPhoneWidth, u.HomePhone);
  OverlayPString(r + kLastTimeAt, kLastTimeWidth, u.LastTime);
  OverlayPString(r + kLastDateAt, kDateWidth, u.LastDate);
  r[kUserAttributesAt] = u.UserAttributes;
  std::copy(u.AccessFlags.begin(), u.AccessFlags.end(), r + kAccessFlagsAt);
  PutU16(r + kNetmailCreditAt, u.NetmailCredit);
  PutU16(r + kNetmailPendingAt, u.NetmailPending);
  PutU16(r + kMsgsPostedAt, u.MsgsPosted);
  PutU16(r + kHighMsgReadAt, u.HighMsgRead);
  PutU16(r + kSecurityLevelAt, u.SecurityLevel);
  PutU16(r + kTimesCalledAt, u.TimesCalled);
  PutU16(r + kUploadsAt, u.Uploads);
  PutU16(r + kDownloadsAt, u.Downloads);
  PutU16(r + kUploadKbAt, u.UploadKb);
  PutU16(r + kDownloadKbAt, u.DownloadKb);
  PutU16(r + kTodayKbAt, u.TodayKb);
  PutU16(r + kMinutesTodayAt, u.MinutesToday);
  PutU16(r + kScreenLengthAt, u.ScreenLength);
  r[kGroupAt] = u.Group;
  return out;
}

// Accepts a file of any length: what exceeds kExitInfoMaxSize is dropped, and the size kept is
// remembered for WriteExitInfo. The fields are read from the full-size image rather than from the
// input, so a short file never causes a read past its bytes.
RaExitInfo DecodeRaExitInfo(const uint8_t* bytes, size_t size) {
  RaExitInfo e;
  e.size = std::min(size, kExitInfoMaxSize);
  std::copy_n(bytes, e.size, e.image.begin());
  const uint8_t* p = e.image.data();
  e.ExitSpeed = GetU16(p + kExitSpeedAt);
  e.ExitUser = DecodeRaUser(p + kExitUserAt);
  e.NetmailEntered = p[kNetmailEnteredAt];
  e.EchomailEntered = p[kEchomailEnteredAt];
  e.LoginDate = GetPString(p + kLoginDateAt, kDateWidth);
  e.TimeLimitMinutes = GetU16(p + kTimeLimitMinutesAt);
  e.LoginSeconds = GetU32(p + kLoginSecondsAt);
  e.UserRecordNumber = GetU16(p + kUserRecordNumberAt);
  e.DownloadLimitKb = GetU16(p + kDownloadLimitKbAt);
  return e;
}

// The result has the full size even when the file was shorter; the writer limits itself to e.size.
std::array<uint8_t, kExitInfoMaxSize> EncodeRaExitInfo(const RaExitInfo& e) {
  std::array<uint8_t, kExitInfoMaxSize> out = e.image;
  uint8_t* p = out.data();
  PutU16(p + kExitSpeedAt, e.ExitSpeed);
  // The user part is built from ExitUser and its own image and replaces that whole stretch. A
  // change made to the same bytes in the outer image would therefore be lost.
  std::array<uint8_t, kRaUserSize> user = EncodeRaUser(e.ExitUser);
  std::copy(user.begin(), user.end(), p + kExitUserAt);
  p[kNetmailEnteredAt] = e.NetmailEntered;
  p[kEchomailEnteredAt] = e.EchomailEntered;
  OverlayPString(p + kLoginDateAt, kDateWidth, e.LoginDate);
  PutU16(p + kTimeLimitMinutesAt, e.TimeLimitMinutes);
  PutU32(p + kLoginSecondsAt, e.LoginSeconds);
  PutU16(p + kUserRecordNumberAt, e.UserRecordNumber);
  PutU16(p + kDownloadLimitKbAt, e.DownloadLimitKb);
  return out;
}

// Fills info and hands the open file to the caller, for WriteExitInfo or WriteExitInfoCounts to
// use later. That is why it is opened for writing although it is only read here.
std::unique_ptr<File> ReadExitInfo(Host& host, const std::string& exit_info_dir, RaExitInfo* info) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, exit_info_dir + "ExitInfo.Bbs", OpenMode::kReadWrite,
                     ShareMode::kDenyNone, host.retry, &file)) {
    FatalError("Error resetting ExitInfo.Bbs");
  }
  std::vector<uint8_t> bytes(kExitInfoMaxSize);
  size_t got = 0;
  // A short count is no error, as the file may be smaller than the largest size; the count becomes
  // info's size.
  CheckIo(file->Read(bytes.data(), bytes.size(), &got), "Error reading ExitInfo.Bbs");
  *info = DecodeRaExitInfo(bytes.data(), got);
  return file;
}

// Marks are only set, never cleared, so false leaves an earlier mark standing. They are set in the
// caller's info as well, which keeps it equal to the file. The file is closed at the end, so this
// must be the last use of the handle.
void WriteExitInfo(File& file, RaExitInfo& info, bool netmail_posted, bool echomail_posted) {
  if (echomail_posted) info.EchomailEntered = 1;
  if (netmail_posted) info.NetmailEntered = 1;
  std::array<uint8_t, kExitInfoMaxSize> bytes = EncodeRaExitInfo(info);
  CheckIo(file.Seek(0), "Error seeking SOF ExitInfo.Bbs");
  // Writing only the size that was read keeps a short file at its length. For a file of 440 bytes,
  // the fields from 445 on are encoded but not written.
  CheckIo(file.Write(bytes.data(), info.size), "Error writing ExitInfo.Bbs");
  CheckIo(file.Close(), "Error closing ExitInfo.Bbs");
}

// Never returns an empty path: a missing file is fatal here.
std::string UsersBbsPath(Env& env, const BbsSetup& setup) {
  std::string path = LocateInBaseOrRa(env, setup, "Users.Bbs");
  if (path.empty()) FatalError("Unable to find Users.Bbs File");
  return path;
}

// Returns the zero-based number of the first record with this name, letter case aside, reading the
// file in chunks of twenty records. An unknown name is fatal, so there is no "not found" value to
// test for.
int32_t FindBbsUser(Host& host, const BbsSetup& setup, const std::string& name) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, UsersBbsPath(host.env, setup), OpenMode::kRead, ShareMode::kDenyNone,
                     host.retry, &file)) {
    FatalError("Error resetting Users.Bbs");
  }
  // The name is cut to the record's width first, since a longer one could never equal a stored
  // name.
  const std::string key = UpperCase(name.substr(0, kNameWidth));
  std::vector<uint8_t> chunk(kUsersPerChunk * kRaUserSize);
  int32_t first = 0;  // record number of the chunk's first record
  for (;;) {
    size_t got = 0;
    CheckIo(file->Read(chunk.data(), chunk.size(), &got), "Error reading Users.Bbs");
    // The division drops an incomplete record at the end of the file.
    size_t records = got / kRaUserSize;
    for (size_t i = 0; i < records; ++i) {
      if (UpperCase(GetPString(chunk.data() + i * kRaUserSize + kNameAt, kNameWidth)) == key) {
        CheckIo(file->Close(), "Error closing Users.Bbs");
        // The third record of the second chunk is 20 + 2 = 22.
        return first + static_cast<int32_t>(i);
      }
    }
    // A chunk that is not full is the last one. If the file is an exact multiple of twenty
    // records, one more read returns nothing and ends the loop.
    if (got < chunk.size()) break;
    first += static_cast<int32_t>(kUsersPerChunk);
  }
  CheckIo(file->Close(), "Error closing Users.Bbs");
  FatalError("Unable to find user record");
}

// The file is open only during this call, so the record may be changed by others before it is
// written back.
RaUser ReadBbsUser(Host& host, const BbsSetup& setup, int32_t record) {
  std::unique_ptr<File> file = OpenUsersBbs(host, setup, OpenMode::kRead);
  CheckIo(file->Seek(UserOffset(record)), "Error seeking Users.Bbs");
  std::array<uint8_t, kRaUserSize> bytes{};
  CheckIo(file->ReadExact(bytes.data(), bytes.size()), "Error reading Users.Bbs");
  CheckIo(file->Close(), "Error closing Users.Bbs");
  return DecodeRaUser(bytes.data());
}

// Replaces the whole record, including the image bytes from when the user was read. Whatever
// another program stored there in between is overwritten; WriteBbsUserCounts avoids this when only
// the two counts have changed.
void WriteBbsUser(Host& host, const BbsSetup& setup, int32_t record, const RaUser& user) {
  std::unique_ptr<File> file = OpenUsersBbs(host, setup, OpenMode::kReadWrite);
  CheckIo(file->Seek(UserOffset(record)), "Error seeking Users.Bbs");
  std::array<uint8_t, kRaUserSize> bytes = EncodeRaUser(user);
  CheckIo(file->Write(bytes.data(), bytes.size()), "Error writing Users.Bbs");
  CheckIo(file->Close(), "Error closing Users.Bbs");
}

void WriteBbsUserCounts(Host& host, const BbsSetup& setup, int32_t record, uint16_t pending,
                        uint16_t posted) {
  std::unique_ptr<File> file = OpenUsersBbs(host, setup, OpenMode::kReadWrite);
  // Goes straight to the counts: four bytes at 126 to 129 of the record are replaced and the rest
  // is not touched.
  CheckIo(file->Seek(UserOffset(record) + kNetmailPendingAt), "Error seeking Users.Bbs");
  const std::array<uint8_t, 4> bytes = CountBytes(pending, posted);
  CheckIo(file->Write(bytes.data(), bytes.size()), "Error writing Users.Bbs");
  CheckIo(file->Close(), "Error closing Users.Bbs");
}

// Updates the same two counts in the user record inside ExitInfo.Bbs. Unlike WriteExitInfo it
// leaves the file open for further use, and it does not change info, so the caller must keep its
// own copy in step.
void WriteExitInfoCounts(File& file, const RaExitInfo& info, uint16_t pending, uint16_t posted) {
  constexpr size_t at = kExitUserAt + kNetmailPendingAt;
  // The counts end at 367 + 4 = 371. A file shorter than that is left alone, as writing would
  // lengthen it.
  if (info.size < at + 4) return;
  CheckIo(file.Seek(at), "Error seeking SOF ExitInfo.Bbs");
  const std::array<uint8_t, 4> bytes = CountBytes(pending, posted);
  CheckIo(file.Write(bytes.data(), bytes.size()), "Error writing ExitInfo.Bbs");
}

void WriteLogLine(Host& host, const RaConfig& config, const std::string& message,
                  bool command_line_mode) {
  // Prefix and message are joined before the cut, so together they keep at most 253 characters,
  // and the line end brings the line to 255.
  std::string text = LogPrefix(config.LogStyle, host.env.Now()) + message;
  // Cut before the line end, so a long message never loses it.
  std::string line = text.substr(0, kMaxLogLine - 2) + "\r\n";
  std::unique_ptr<File> file;
  // A log that cannot be reached costs the run nothing. One attempt only: a log refused here is
  // one the door may not write, and waiting out the retries would stall the caller for minutes a
  // line. Opened for appending and written in one call, so the line lands whole after whatever
  // the BBS and the other lines have just logged, never over or inside their lines.
  bool written =
      host.env.Open(config.LogFilePath, OpenMode::kAppend, ShareMode::kDenyNone, &file).ok() &&
      file->Write(line.data(), line.size()).ok();
  // In command line mode a failed write is passed over in silence.
  if (!written && !command_line_mode) host.notice.LocalNotice("Unable to update log file");
  // The file is null when the open was refused, so there is nothing to close then.
  if (file) IgnoreStatus(file->Close(), "the line is written or already reported");
}

BbsLogSink::BbsLogSink(Host& host, const RaConfig& config, bool command_line_mode)
    : host_(host), config_(config), command_line_mode_(command_line_mode) {}

// A failed write outside command line mode is reported through host.notice. This sink must then
// not be host.notice itself, or the report would come back here and try the log again.
void BbsLogSink::LocalNotice(const std::string& text) {
  WriteLogLine(host_, config_, text, command_line_mode_);
}

}  // namespace jolto
