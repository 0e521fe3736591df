// Users.Jol: record coding at its fixed offsets, new users, and the record operations of the
// door and the editor.
#include "common/user_file.h"

#include <algorithm>
#include <stdexcept>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"

namespace jolto {

namespace {

constexpr size_t kNameWidth = 35;

constexpr size_t kUserName = 0;
constexpr size_t kLastUsed = 36;
constexpr size_t kWantNewFiles = 40;
constexpr size_t kWantScreens = 41;
constexpr size_t kWantBulletins = 42;
constexpr size_t kActiveAreas = 43;
constexpr size_t kNetStatusNetworks = 68;
constexpr size_t kMaxMsgs = 72;
constexpr size_t kMaxMsgsPerConf = 74;
constexpr size_t kRecvOwnMsgs = 76;
constexpr size_t kProtocolChar = 77;
constexpr size_t kPackerChar = 78;
constexpr size_t kFlagMailAsRead = 79;
constexpr size_t kUserFlags = 80;
constexpr size_t kMailType = 81;

static_assert(kUserName + kNameWidth + 1 == kLastUsed);
static_assert(kActiveAreas + AreaSet::kSize == kNetStatusNetworks);
static_assert(kMailType + 1 == UserRecord::kSize);

constexpr int kAreaCount = static_cast<int>(AreaSet::kSize * 8);

uint64_t RecordOffset(uint32_t k) {
  if (k == 0) throw std::out_of_range("user record number");
  return uint64_t{UserRecord::kSize} * (k - 1);
}

// Locked while a door adds its caller, so that the search made under the lock and the append
// after it are one step for every other door. The byte lies far past any real record: a lock
// there never meets a lock another program may take on a record it updates, and locks do not
// hinder the plain reads and writes of the editor, the report program and the other doors.
constexpr uint32_t kAddLockOffset = 0x7FFFFFFF;

// The next whole record at the current position; *at_end when the file ended before it began.
// A record cut short by the end of the file is 100, or, with partial given, the end, its length
// put there.
Status ReadNext(File& file, UserRecord* record, bool* at_end, size_t* partial = nullptr) {
  uint8_t bytes[UserRecord::kSize];
  size_t got = 0;
  Status s = file.Read(bytes, sizeof bytes, &got);
  *at_end = s.ok() && (got == 0 || (partial != nullptr && got < sizeof bytes));
  if (partial != nullptr) *partial = *at_end ? got : 0;
  if (!s.ok() || *at_end) return s;
  if (got < sizeof bytes) return Status(kDosReadPastEnd);
  record->Decode(bytes);
  return Status::Ok();
}

}  // namespace

bool AreaSet::Contains(int n) const {
  if (n < 1 || n > kAreaCount) return false;
  auto i = static_cast<size_t>(n - 1);
  return (bytes_[i / 8] >> (i % 8) & 1) != 0;
}

void AreaSet::Set(int n, bool member) {
  if (n < 1 || n > kAreaCount) return;
  auto i = static_cast<size_t>(n - 1);
  auto bit = static_cast<uint8_t>(1U << (i % 8));
  bytes_[i / 8] = static_cast<uint8_t>(member ? (bytes_[i / 8] | bit) : (bytes_[i / 8] & ~bit));
}

void AreaSet::Decode(const uint8_t* p) {
  std::copy_n(p, kSize, bytes_.begin());
}
void AreaSet::Encode(uint8_t* p) const {
  std::copy(bytes_.begin(), bytes_.end(), p);
}

void UserRecord::SetFlag(uint8_t bit, bool on) {
  UserFlags = static_cast<uint8_t>(on ? (UserFlags | bit) : (UserFlags & ~bit));
}

void UserRecord::Decode(const uint8_t* p) {
  UserName = GetPString(p + kUserName, kNameWidth);
  LastUsed = GetU32(p + kLastUsed);
  WantNewFiles = p[kWantNewFiles] != 0;
  WantScreens = p[kWantScreens] != 0;
  WantBulletins = p[kWantBulletins] != 0;
  ActiveAreas.Decode(p + kActiveAreas);
  NetStatusNetworks.bits = GetU32(p + kNetStatusNetworks);
  MaxMsgs = GetU16(p + kMaxMsgs);
  MaxMsgsPerConf = GetU16(p + kMaxMsgsPerConf);
  RecvOwnMsgs = p[kRecvOwnMsgs] != 0;
  ProtocolChar = static_cast<char>(p[kProtocolChar]);
  PackerChar = static_cast<char>(p[kPackerChar]);
  FlagMailAsRead = p[kFlagMailAsRead] != 0;
  UserFlags = p[kUserFlags];
  MailType = p[kMailType];
}

void UserRecord::Encode(uint8_t* p) const {
  PutPString(p + kUserName, kNameWidth, UserName);
  PutU32(p + kLastUsed, LastUsed);
  p[kWantNewFiles] = WantNewFiles ? 1 : 0;
  p[kWantScreens] = WantScreens ? 1 : 0;
  p[kWantBulletins] = WantBulletins ? 1 : 0;
  ActiveAreas.Encode(p + kActiveAreas);
  PutU32(p + kNetStatusNetworks, NetStatusNetworks.bits);
  PutU16(p + kMaxMsgs, MaxMsgs);
  PutU16(p + kMaxMsgsPerConf, MaxMsgsPerConf);
  p[kRecvOwnMsgs] = RecvOwnMsgs ? 1 : 0;
  p[kProtocolChar] = static_cast<uint8_t>(ProtocolChar);
  p[kPackerChar] = static_cast<uint8_t>(PackerChar);
  p[kFlagMailAsRead] = FlagMailAsRead ? 1 : 0;
  p[kUserFlags] = UserFlags;
  p[kMailType] = MailType;
}

UserRecord MakeNewUser(const ConfigRecord& config, const std::string& name) {
  UserRecord user;
  user.UserName = name.substr(0, kNameWidth);
  user.WantNewFiles = config.NewFilesMode != ChoiceMode::kNo;
  user.WantScreens = config.ScreensMode != ChoiceMode::kNo;
  user.WantBulletins = config.BulletinsMode != ChoiceMode::kNo;
  user.MaxMsgs = config.MaxMsgs;
  user.MaxMsgsPerConf = config.MaxMsgsPerConf;
  return user;
}

bool NetStatusArea(const ConfigRecord& config, const UserRecord& user, int area) {
  if (area < 1 || area > ConfigRecord::kAreas) return false;
  // Taken as a signed number: a stray bit 31 in both sets counts as no network in common.
  auto common = static_cast<int32_t>(config.Area(area).Networks.bits & user.NetStatusNetworks.bits);
  return common > 0;
}

std::string MailTypeName(uint8_t mail_type) {
  switch (mail_type) {
    case UserRecord::kMailQwk:
      return "QWK";
    case UserRecord::kMailText:
      return "Text";
    case UserRecord::kMailBlueWave:
      return "Blue Wave";
    default:
      return "Unknown";
  }
}

std::string UserFilePath(const std::string& messageBaseDir) {
  return AddBackslash(messageBaseDir) + "Users.Jol";
}

UserFile OpenUserFile(Env& env, const std::string& path, const RetryPolicy& policy) {
  std::unique_ptr<File> file;
  Status last;
  if (!OpenWithRetry(env, path, OpenMode::kReadWrite, ShareMode::kDenyNone, policy, &file, &last)) {
    // Made empty only when missing, never truncated: another line may have just made it and
    // appended its caller.
    bool missing = last.code() == kDosFileNotFound || last.code() == kDosPathNotFound;
    if (!missing) CheckIo(last, "Error resetting Users.Jol");
    CheckIo(env.CreateIfMissing(path), "Error rewriting Users.Jol");
    if (!OpenWithRetry(env, path, OpenMode::kReadWrite, ShareMode::kDenyNone, policy, &file,
                       &last)) {
      CheckIo(last, "Error resetting Users.Jol");
    }
  }
  return UserFile(env, path, policy, std::move(file));
}

File& UserFile::Handle() {
  if (file_ == nullptr) throw std::logic_error("Users.Jol is not open");
  return *file_;
}

UserRecord UserFile::ReadUserRecord(uint32_t k) {
  File& file = Handle();
  CheckIo(file.Seek(RecordOffset(k)), "Error reading Users.Jol");
  UserRecord record;
  bool at_end = false;
  Status s = ReadNext(file, &record, &at_end);
  CheckIo(at_end ? Status(kDosReadPastEnd) : s, "Error reading Users.Jol");
  return record;
}

void UserFile::WriteUserRecord(uint32_t k, const UserRecord& record) {
  File& file = Handle();
  uint8_t bytes[UserRecord::kSize];
  record.Encode(bytes);
  CheckIo(file.Seek(RecordOffset(k)), "Error writing Users.Jol");
  CheckIo(file.Write(bytes, sizeof bytes), "Error writing Users.Jol");
}

uint32_t UserFile::AppendUserRecord(const UserRecord& record) {
  return WriteAtEnd(record, "Error seeking EOF Users.Jol", "Error adding to Users.Jol");
}

uint32_t UserFile::AddEditorRecord(const UserRecord& record) {
  // Under the lock a door holds while it adds a caller, so the two never take one record number.
  int locked = LockForAdd();
  uint32_t k = WriteAtEnd(record, "Error writing Users.Jol", "Error writing Users.Jol");
  UnlockAfterAdd(locked);
  return k;
}

int UserFile::LockForAdd() {
  // A file system without locks refuses every lock, as a lock violation at that: the add then
  // goes ahead as it would without them.
  int locked = env_->ShareInstalled(path_)
                   ? LockWithRetry(*env_, Handle(), kAddLockOffset, 1, policy_)
                   : kDosAccessDenied;
  // Held by another program for all the attempts: that program has stopped.
  if (locked == kDosLockViolation) CheckIo(Status(locked), "Error locking Users.Jol");
  return locked;
}

void UserFile::UnlockAfterAdd(int locked) {
  if (locked == 0) {
    CheckIo(Status(UnlockRegion(Handle(), kAddLockOffset, 1)), "Error unlocking Users.Jol");
  }
}

uint32_t UserFile::WriteAtEnd(const UserRecord& record, const char* seek_text,
                              const char* write_text) {
  File& file = Handle();
  uint64_t size = 0;
  CheckIo(file.Size(&size), seek_text);
  // A damaged tail shorter than a record is written over, so every record stays on its
  // boundary and the number given out is where the record really lies.
  uint64_t whole = size / UserRecord::kSize;
  CheckIo(file.Seek(whole * UserRecord::kSize), seek_text);
  uint8_t bytes[UserRecord::kSize];
  record.Encode(bytes);
  CheckIo(file.Write(bytes, sizeof bytes), write_text);
  return static_cast<uint32_t>(whole + 1);
}

std::vector<UserRecord> UserFile::ReadAllUserRecords(uint64_t* cut_off) {
  File& file = Handle();
  CheckIo(file.Seek(0), "Error seeking sof in Users.Jol");
  std::vector<UserRecord> records;
  for (;;) {
    UserRecord record;
    bool at_end = false;
    size_t partial = 0;
    CheckIo(ReadNext(file, &record, &at_end, &partial), "Error reading Users.Jol");
    if (at_end) {
      if (cut_off != nullptr) *cut_off = partial;
      return records;
    }
    records.push_back(std::move(record));
  }
}

std::optional<UserRecord> UserFile::FindDoorUser(const std::string& name) {
  searched_ = 0;
  return SearchDoorUser(name);
}

std::optional<UserRecord> UserFile::SearchDoorUser(const std::string& name) {
  File& file = Handle();
  std::string key = Trim(UpperCase(name), ' ').substr(0, kNameWidth);
  CheckIo(file.Seek(RecordOffset(searched_ + 1)), "Error seeking sof Users.Jol");
  for (;;) {
    UserRecord record;
    bool at_end = false;
    // A partial last record is a write torn by a crash or a full disk, not a user: the next new
    // caller's record is written over it.
    // The door has no text of its own for a failed read; the editor's names the fault.
    size_t partial = 0;
    CheckIo(ReadNext(file, &record, &at_end, &partial), "Error reading Users.Jol");
    if (at_end) return std::nullopt;
    ++searched_;
    if (UpperCase(record.UserName) == key) {
      door_record_ = searched_;
      return record;
    }
  }
}

UserRecord UserFile::AddDoorUser(NoticeSink& notice, const ConfigRecord& config,
                                 const std::string& name) {
  // Two doors whose new callers share a name must add one record, and two adding different
  // callers must not both take the same record number: the records added since this door's
  // search are searched again, and the append made, while the lock keeps other doors out.
  int locked = LockForAdd();
  std::optional<UserRecord> found = SearchDoorUser(name);
  UserRecord record;
  if (found) {
    record = std::move(*found);
  } else {
    notice.LocalNotice("Adding Qwk User");
    record = MakeNewUser(config, name);
    door_record_ = AppendUserRecord(record);
  }
  UnlockAfterAdd(locked);
  return record;
}

void UserFile::WriteBackDoorUser(Env& env, UserRecord& record) {
  File& file = Handle();
  if (door_record_ == 0) throw std::logic_error("no door user found or added");
  record.LastUsed = PackDosDateTime(env.Now());
  uint8_t bytes[UserRecord::kSize];
  record.Encode(bytes);
  CheckIo(file.Seek(RecordOffset(door_record_)), "Error seeking Users.Jol");
  CheckIo(file.Write(bytes, sizeof bytes), "Error updating Users.Jol");
  Close();
}

void UserFile::Close() {
  Status s = Handle().Close();
  file_.reset();
  CheckIo(s, "Error closing Users.Jol");
}

}  // namespace jolto
