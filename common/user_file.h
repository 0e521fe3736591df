// Users.Jol: one 82-byte record of packet options per door user, and how the door and the
// editor find, add, read and write those records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/host/env.h"
#include "common/host/host.h"
#include "common/host/notice.h"

namespace jolto {

// Message areas 1..200: area n is bit (n-1) mod 8, least significant first, of byte (n-1) div 8.
class AreaSet {
 public:
  static constexpr size_t kSize = 25;

  // n outside 1..200 is never a member and cannot be set.
  bool Contains(int n) const;
  void Set(int n, bool member);
  void Clear() { bytes_.fill(0); }

  void Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;

 private:
  std::array<uint8_t, kSize> bytes_{};
};

struct UserRecord {
  static constexpr size_t kSize = 82;
  // Values of LastUsed that are not dates.
  static constexpr uint32_t kNeverUsed = 0;
  static constexpr uint32_t kDeleted = 1;
  static constexpr uint8_t kMailQwk = 1;
  static constexpr uint8_t kMailText = 2;
  static constexpr uint8_t kMailBlueWave = 3;

  std::string UserName;            // at most 35
  uint32_t LastUsed = kNeverUsed;  // DOS packed date-time
  bool WantNewFiles = false;
  bool WantScreens = false;
  bool WantBulletins = false;
  AreaSet ActiveAreas;
  NetworkSet NetStatusNetworks;
  uint16_t MaxMsgs = 0;
  uint16_t MaxMsgsPerConf = 0;
  bool RecvOwnMsgs = false;
  char ProtocolChar = ' ';  // blank: none chosen yet
  char PackerChar = ' ';
  bool FlagMailAsRead = false;
  uint8_t UserFlags = 0;
  uint8_t MailType = kMailQwk;

  // Bits of UserFlags.
  static constexpr uint8_t kScanAllAreas = 0x01;
  static constexpr uint8_t kRecvEmptyPackets = 0x02;
  static constexpr uint8_t kAskBeforeSending = 0x04;
  // The caller's reader speaks the QWK extension; it counts only where the sysop allows it.
  static constexpr uint8_t kQwkePackets = 0x08;
  // The caller's terminal takes UTF-8; it counts only where the sysop lets callers choose.
  static constexpr uint8_t kUtf8 = 0x20;
  // The caller's reader reads HEADERS.DAT; it counts only where the sysop allows it.
  static constexpr uint8_t kHeadersDat = 0x10;

  bool ScanAllAreas() const { return (UserFlags & kScanAllAreas) != 0; }
  bool RecvEmptyPackets() const { return (UserFlags & kRecvEmptyPackets) != 0; }
  bool AskBeforeSending() const { return (UserFlags & kAskBeforeSending) != 0; }
  bool QwkePackets() const { return (UserFlags & kQwkePackets) != 0; }
  bool Utf8() const { return (UserFlags & kUtf8) != 0; }
  bool HeadersDat() const { return (UserFlags & kHeadersDat) != 0; }
  void SetScanAllAreas(bool on) { SetFlag(kScanAllAreas, on); }
  void SetRecvEmptyPackets(bool on) { SetFlag(kRecvEmptyPackets, on); }
  void SetAskBeforeSending(bool on) { SetFlag(kAskBeforeSending, on); }
  void SetQwkePackets(bool on) { SetFlag(kQwkePackets, on); }
  void SetUtf8(bool on) { SetFlag(kUtf8, on); }
  void SetHeadersDat(bool on) { SetFlag(kHeadersDat, on); }

  void Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;

 private:
  void SetFlag(uint8_t bit, bool on);
};

// A new door user (the caller's name) or a new editor record (empty name).
UserRecord MakeNewUser(const ConfigRecord& config, const std::string& name);

// The area is a net-status area for this user: its networks and the user's share one.
bool NetStatusArea(const ConfigRecord& config, const UserRecord& user, int area);

// Packets and replies carry full names and subjects: the sysop allows it and the caller chose
// it. With either clear they are plain QWK.
inline bool QwkeActive(const ConfigRecord& config, const UserRecord& user) {
  return config.QwkePackets() && user.QwkePackets();
}

// QWK packets carry HEADERS.DAT: the sysop allows it and the caller chose it (or his reader
// sent one).
inline bool HeadersDatActive(const ConfigRecord& config, const UserRecord& user) {
  return config.HeadersDat() && user.HeadersDat();
}
// The packet form a MailType names, as the caller's settings and the user editor show it:
// "QWK", "Text", "Blue Wave"; "Unknown" for a type the door builds no packet for.
std::string MailTypeName(uint8_t mail_type);

// messageBaseDir ends in the separator.
std::string UserFilePath(const std::string& messageBaseDir);

// An open Users.Jol. Every failure is fatal (FatalError, "code: text"). Records are numbered
// from 1; record k starts at byte 82(k-1).
class UserFile {
 public:
  UserFile() = default;  // not open
  UserFile(UserFile&&) = default;
  UserFile& operator=(UserFile&&) = default;

  bool IsOpen() const { return file_ != nullptr; }

  // Editor: record k, or "Error reading Users.Jol" (a short record is 100).
  UserRecord ReadUserRecord(uint32_t k);
  // Editor: writes record k, "Error writing Users.Jol".
  void WriteUserRecord(uint32_t k, const UserRecord& record);
  // Writes the record at the end of the file as it is now (over a damaged tail shorter than a
  // record) and returns its number, so a record another program added meanwhile is never
  // overwritten. "Error seeking EOF Users.Jol" / "Error adding to Users.Jol".
  uint32_t AppendUserRecord(const UserRecord& record);
  // Editor: a new record, placed as AppendUserRecord places it; "Error writing Users.Jol".
  uint32_t AddEditorRecord(const UserRecord& record);
  // Editor: every whole record from the first to the end of the file, "Error seeking sof in
  // Users.Jol" / "Error reading Users.Jol". A record cut short at the end (a write torn by a
  // crash or a full disk) is no record: it is left as it is, and *cut_off gets its length (0
  // when the file ends on a record boundary). The vector grows with the file, so however many
  // records there are, none is written past its end.
  std::vector<UserRecord> ReadAllUserRecords(uint64_t* cut_off = nullptr);

  // Door: the first record whose upper-cased UserName equals the name upper-cased, trimmed of
  // blanks and cut to 35; a partial last record is no user. Its number is kept for the final
  // write.
  std::optional<UserRecord> FindDoorUser(const std::string& name);
  // Door, when FindDoorUser found nobody: under a lock that other doors adding callers share,
  // the records added since that search are searched again, and only a caller still missing
  // gets a new user record appended ("Adding Qwk User"). The record found or added is returned
  // and its number kept for the final write. A lock held past every attempt is fatal
  // ("Error locking Users.Jol").
  UserRecord AddDoorUser(NoticeSink& notice, const ConfigRecord& config, const std::string& name);
  // Door, at the end of a run: LastUsed := now, the record written at its kept number, the
  // file closed.
  void WriteBackDoorUser(Env& env, UserRecord& record);
  // The number found or added by the door, 0 before.
  uint32_t DoorRecordNumber() const { return door_record_; }

  void Close();

 private:
  friend UserFile OpenUserFile(Env& env, const std::string& path, const RetryPolicy& policy);
  UserFile(Env& env, std::string path, const RetryPolicy& policy, std::unique_ptr<File> file)
      : env_(&env), path_(std::move(path)), policy_(policy), file_(std::move(file)) {}

  File& Handle();
  // The door's search from the record after the last one searched.
  std::optional<UserRecord> SearchDoorUser(const std::string& name);
  uint32_t WriteAtEnd(const UserRecord& record, const char* seek_text, const char* write_text);
  // The lock of an add: 0 when held, else why not (the add goes on where locks cannot work).
  int LockForAdd();
  void UnlockAfterAdd(int locked);

  Env* env_ = nullptr;
  std::string path_;
  RetryPolicy policy_;
  std::unique_ptr<File> file_;
  uint32_t door_record_ = 0;
  uint32_t searched_ = 0;  // whole records the door's search has passed
};

// Opens Users.Jol for reading and writing, deny none, creating it empty when missing. The door
// and the editor pass their retry policy (the add lock waits on it too); a new sample system,
// which no other line uses yet, kSingleAttempt. "Error rewriting Users.Jol" /
// "Error resetting Users.Jol".
inline constexpr RetryPolicy kSingleAttempt{1, 0};
UserFile OpenUserFile(Env& env, const std::string& path, const RetryPolicy& policy);

}  // namespace jolto
