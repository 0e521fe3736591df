// The BBS's user record (Users.Bbs), the exit information it hands the door (ExitInfo.Bbs), and
// the lines the door adds to the BBS log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/bbs_setup.h"
#include "common/host/host.h"

namespace jolto {

inline constexpr size_t kRaUserSize = 158;

// One record of Users.Bbs. The image keeps every byte as read, so the BBS gets back the fields
// the door does not know about exactly as they were.
struct RaUser {
  std::string RaUserName;
  std::string City;
  std::string DataPhone;
  std::string HomePhone;
  std::string LastTime;
  std::string LastDate;  // MM-DD-YY
  uint8_t UserAttributes = 0;
  FlagBytes AccessFlags{};
  uint16_t NetmailCredit = 0;
  uint16_t NetmailPending = 0;
  uint16_t MsgsPosted = 0;
  uint16_t HighMsgRead = 0;
  uint16_t SecurityLevel = 0;
  uint16_t TimesCalled = 0;
  uint16_t Uploads = 0;
  uint16_t Downloads = 0;
  uint16_t UploadKb = 0;
  uint16_t DownloadKb = 0;
  uint16_t TodayKb = 0;
  uint16_t MinutesToday = 0;
  uint16_t ScreenLength = 0;
  uint8_t Group = 0;

  std::array<uint8_t, kRaUserSize> image{};

  bool PausesScreens() const { return (UserAttributes & 0x04) != 0; }
  bool UsesAnsi() const { return (UserAttributes & 0x08) != 0; }
};

// record holds kRaUserSize bytes.
RaUser DecodeRaUser(const uint8_t* record);
// The image with the fields laid over it; a text keeps the old bytes after its own.
std::array<uint8_t, kRaUserSize> EncodeRaUser(const RaUser& user);

inline constexpr size_t kExitInfoMaxSize = 3493;

// ExitInfo.Bbs as the door holds it: the file's first bytes (at most kExitInfoMaxSize) and the
// fields it uses. Fields beyond a shorter file read as zero and are not written back.
struct RaExitInfo {
  uint16_t ExitSpeed = 0;
  RaUser ExitUser;
  uint8_t NetmailEntered = 0;
  uint8_t EchomailEntered = 0;
  std::string LoginDate;  // MM-DD-YY
  uint16_t TimeLimitMinutes = 0;
  uint32_t LoginSeconds = 0;
  uint16_t UserRecordNumber = 0;  // also the caller's record in LastRead.Bbs
  uint16_t DownloadLimitKb = 0;

  std::array<uint8_t, kExitInfoMaxSize> image{};
  size_t size = 0;  // bytes read from the file
};

// bytes holds size bytes, size at most kExitInfoMaxSize.
RaExitInfo DecodeRaExitInfo(const uint8_t* bytes, size_t size);
// The image with the fields laid over it; the first info.size bytes are the file's.
std::array<uint8_t, kExitInfoMaxSize> EncodeRaExitInfo(const RaExitInfo& info);

// Opens dir + "ExitInfo.Bbs" for reading and writing and reads it into *info. The file stays
// open until WriteExitInfo; the caller's record number is info->UserRecordNumber.
std::unique_ptr<File> ReadExitInfo(Host& host, const std::string& exit_info_dir, RaExitInfo* info);
// Marks the mail kinds posted during the run, writes back as many bytes as were read, closes.
void WriteExitInfo(File& file, RaExitInfo& info, bool netmail_posted, bool echomail_posted);

// Users.Bbs lies in MessageBaseDir, else in RaDir; neither is fatal.
std::string UsersBbsPath(Env& env, const BbsSetup& setup);
// The record number (from 0) of the first user whose name equals the given one, letter case
// aside, on its first 35 characters; no such user is fatal.
int32_t FindBbsUser(Host& host, const BbsSetup& setup, const std::string& name);
RaUser ReadBbsUser(Host& host, const BbsSetup& setup, int32_t record);
// Rewrites only the given record.
void WriteBbsUser(Host& host, const BbsSetup& setup, int32_t record, const RaUser& user);

// NetmailPending and MsgsPosted of the record, in place, in one write of their four bytes, as
// posting changes them; the rest of the record is left as it is. Failures are fatal with
// WriteBbsUser's texts.
void WriteBbsUserCounts(Host& host, const BbsSetup& setup, int32_t record, uint16_t pending,
                        uint16_t posted);
// The same two fields of ExitUser in the open ExitInfo.Bbs, when the bytes read from it hold
// them; the file's position is left anywhere.
void WriteExitInfoCounts(File& file, const RaExitInfo& info, uint16_t pending, uint16_t posted);

// Appends the message to the BBS log in the form of config.LogStyle, stamped with the host's
// clock, as one whole line at the end of the file however many programs log at once. A log
// that cannot be opened at the first attempt is neither waited for nor created; a line that
// cannot be written is noted locally once, unless the door runs from the command line. Never
// fatal.
void WriteLogLine(Host& host, const RaConfig& config, const std::string& message,
                  bool command_line_mode);

// The BBS log as a notice sink, for code that has a note for the log but knows nothing of the
// log's settings (the message base's repair of an interrupted append): each notice is one line.
class BbsLogSink : public NoticeSink {
 public:
  // host and config must outlive the sink.
  BbsLogSink(Host& host, const RaConfig& config, bool command_line_mode);
  void LocalNotice(const std::string& text) override;

 private:
  Host& host_;
  const RaConfig& config_;
  bool command_line_mode_;
};

}  // namespace jolto
