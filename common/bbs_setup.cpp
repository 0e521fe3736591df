// Finding the BBS's directories, reading Config.Ra and Messages.Ra, and the area access rule.
#include "common/bbs_setup.h"

#include <algorithm>
#include <vector>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {

namespace {

// Config.Ra
constexpr size_t kDisplayFileDirAt = 812;
// Offsets count bytes from the start of the record. A string field is a length byte followed by
// its characters, so this path occupies 995 to 1055.
constexpr size_t kMessageBaseDirAt = 995;
constexpr size_t kNodeAddressesAt = 1178;
constexpr size_t kBbsNameAt = 1258;
constexpr size_t kDefaultOriginLineAt = 1297;
constexpr size_t kSysopNameAt = 1374;
constexpr size_t kLogFilePathAt = 1410;
constexpr size_t kInactivitySecondsAt = 1479;
constexpr size_t kSharingAllowedAt = 1538;
constexpr size_t kLogStyleAt = 1547;
constexpr size_t kBbsLocationAt = 2503;
constexpr size_t kClearWithBreakAt = 2629;
constexpr size_t kFileListDirAt = 2630;
// Widths count characters only; the length byte in front is the "+ 1" in the checks below.
constexpr size_t kPathWidth = 60;
constexpr size_t kSysopNameWidth = 35;
constexpr size_t kNodeAddressSize = 8;
// The BBS trusts the length bytes of these two; they are read as far as the byte says.
constexpr size_t kOpenTextWidth = 255;
// Room for writing them without touching the next field that is read.
constexpr size_t kBbsNameRoom = kDefaultOriginLineAt - kBbsNameAt - 1;
// 2629 - 2503 - 1 = 125 characters. By the same sum the BBS name has room for 1297 - 1258 - 1 =
// 38.
constexpr size_t kBbsLocationRoom = kClearWithBreakAt - kBbsLocationAt - 1;

// Holds only for ten addresses: 1178 + 10 * 8 = 1258. A different count would run into the BBS
// name or leave a gap before it.
static_assert(kNodeAddressesAt + kNodeAddressCount * kNodeAddressSize == kBbsNameAt);
static_assert(kSysopNameAt + 1 + kSysopNameWidth == kLogFilePathAt);
static_assert(kLogFilePathAt + 1 + kPathWidth < kInactivitySecondsAt);
static_assert(kFileListDirAt + 1 + kPathWidth <= kRaConfigSize);
// A length byte of 255 is the worst case when the location is read; this keeps such a read inside
// the record buffer.
static_assert(kBbsLocationAt + 1 + kOpenTextWidth <= kRaConfigSize);

// Messages.Ra
constexpr size_t kAreaNameAt = 0;
constexpr size_t kAreaNameWidth = 40;
constexpr size_t kAreaTypeAt = 41;
constexpr size_t kMessageKindsAt = 42;
constexpr size_t kAreaAttributesAt = 43;
// Three groups follow, each a two-byte level and four flag bytes, at 48, 54 and 60. Bytes 44 to 47
// before them are neither decoded nor encoded.
constexpr size_t kReadSecurityAt = 48;
constexpr size_t kReadFlagsAt = 50;
constexpr size_t kWriteSecurityAt = 54;
constexpr size_t kWriteFlagsAt = 56;
constexpr size_t kSysopSecurityAt = 60;
constexpr size_t kSysopFlagsAt = 62;
constexpr size_t kOriginLineAt = 66;
constexpr size_t kOriginLineWidth = 60;
constexpr size_t kAddressIndexAt = 127;

static_assert(kAreaNameAt + 1 + kAreaNameWidth == kAreaTypeAt);
static_assert(kOriginLineAt + 1 + kOriginLineWidth == kAddressIndexAt);
// Fixes the record at 128 bytes. LoadMessageAreas steps through the file by this size, so an error
// here would shift every area after the first.
static_assert(kAddressIndexAt + 1 == kRaMessageAreaSize);

constexpr size_t kMessagesRaBytes = kMessageAreaCount * kRaMessageAreaSize;

// The byte order is kept as stored, because MeetsAccess compares the caller's and the required
// flags byte by byte.
FlagBytes GetFlags(const uint8_t* p) {
  return FlagBytes{p[0], p[1], p[2], p[3]};
}
void PutFlags(uint8_t* p, const FlagBytes& flags) {
  std::copy(flags.begin(), flags.end(), p);
}

// A field the sysop left empty stays empty, so the checks for a missing path still see it.
std::string FullFile(Env& env, const std::string& path) {
  return path.empty() ? std::string() : env.FullPath(path);
}
std::string FullDir(Env& env, const std::string& path) {
  // The separator is added because file names are appended to these directories directly.
  return path.empty() ? std::string() : AddBackslash(env.FullPath(path));
}

// Runs while setup holds only the start and RA directories, since the message base is itself read
// from this file. If Config.Ra is in neither, the directory comes back empty and the open is tried
// on the bare name.
RaConfig ReadConfigRa(Host& host, const BbsSetup& setup) {
  std::string path = LocateBbsFile(host.env, setup, "Config.Ra") + "Config.RA";
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, path, OpenMode::kRead, ShareMode::kDenyNone, host.retry, &file)) {
    FatalError("Error resetting Config.Ra");
  }
  std::vector<uint8_t> record(kRaConfigSize);
  // The whole record is demanded, because DecodeRaConfig reads at fixed offsets almost to its end.
  // LoadMessageAreas, by contrast, accepts a short file.
  CheckIo(file->ReadExact(record.data(), record.size()), "Error reading Config.Ra");
  CheckIo(file->Close(), "Error closing Config.Ra");
  return DecodeRaConfig(record.data());
}

}  // namespace

// The level is a minimum, and every required flag bit must be set in the caller's flags as well. A
// requirement of level 0 with no flags admits everyone; extra flags on the caller never hurt.
bool MeetsAccess(uint16_t level, const FlagBytes& flags, uint16_t required_level,
                 const FlagBytes& required_flags) {
  if (level < required_level) return false;
  for (size_t i = 0; i < flags.size(); ++i) {
    // Leaves the required bits the caller lacks. Required 0x05 against 0x04 gives 0x05 & ~0x04 =
    // 0x01, so access is refused; against 0x07 it gives 0.
    if ((required_flags[i] & ~flags[i]) != 0) return false;
  }
  return true;
}

// The caller must supply kRaConfigSize readable bytes; no length is passed or checked.
RaConfig DecodeRaConfig(const uint8_t* record) {
  RaConfig c;
  c.DisplayFileDir = GetPString(record + kDisplayFileDirAt, kPathWidth);
  c.MessageBaseDir = GetPString(record + kMessageBaseDirAt, kPathWidth);
  for (size_t i = 0; i < kNodeAddressCount; ++i) {
    // Each address is four 16-bit numbers, so the second one starts at 1178 + 8 = 1186.
    const uint8_t* p = record + kNodeAddressesAt + i * kNodeAddressSize;
    c.NodeAddresses[i] = NodeAddress{GetU16(p), GetU16(p + 2), GetU16(p + 4), GetU16(p + 6)};
  }
  c.BbsName = GetPString(record + kBbsNameAt, kOpenTextWidth);
  c.DefaultOriginLine = GetPString(record + kDefaultOriginLineAt, kPathWidth);
  c.SysopName = GetPString(record + kSysopNameAt, kSysopNameWidth);
  c.LogFilePath = GetPString(record + kLogFilePathAt, kPathWidth);
  c.InactivitySeconds = GetU16(record + kInactivitySecondsAt);
  c.SharingAllowed = record[kSharingAllowedAt];
  c.LogStyle = record[kLogStyleAt];
  c.BbsLocation = GetPString(record + kBbsLocationAt, kOpenTextWidth);
  c.ClearWithBreak = record[kClearWithBreakAt];
  c.FileListDir = GetPString(record + kFileListDirAt, kPathWidth);
  return c;
}

// Writes only the fields that RaConfig holds and leaves the bytes between them alone. To keep the
// rest of an existing record, pass a buffer that already contains it.
void EncodeRaConfig(const RaConfig& c, uint8_t* record) {
  PutPString(record + kDisplayFileDirAt, kPathWidth, c.DisplayFileDir);
  PutPString(record + kMessageBaseDirAt, kPathWidth, c.MessageBaseDir);
  for (size_t i = 0; i < kNodeAddressCount; ++i) {
    uint8_t* p = record + kNodeAddressesAt + i * kNodeAddressSize;
    const NodeAddress& a = c.NodeAddresses[i];
    PutU16(p, a.Zone);
    PutU16(p + 2, a.Net);
    PutU16(p + 4, a.Node);
    PutU16(p + 6, a.Point);
  }
  OverlayPString(record + kBbsNameAt, kBbsNameRoom, c.BbsName);
  PutPString(record + kDefaultOriginLineAt, kPathWidth, c.DefaultOriginLine);
  PutPString(record + kSysopNameAt, kSysopNameWidth, c.SysopName);
  PutPString(record + kLogFilePathAt, kPathWidth, c.LogFilePath);
  PutU16(record + kInactivitySecondsAt, c.InactivitySeconds);
  record[kSharingAllowedAt] = c.SharingAllowed;
  record[kLogStyleAt] = c.LogStyle;
  OverlayPString(record + kBbsLocationAt, kBbsLocationRoom, c.BbsLocation);
  record[kClearWithBreakAt] = c.ClearWithBreak;
  PutPString(record + kFileListDirAt, kPathWidth, c.FileListDir);
}

RaMessageArea DecodeRaMessageArea(const uint8_t* record) {
  RaMessageArea a;
  a.AreaName = GetPString(record + kAreaNameAt, kAreaNameWidth);
  a.AreaType = record[kAreaTypeAt];
  a.MessageKinds = record[kMessageKindsAt];
  a.AreaAttributes = record[kAreaAttributesAt];
  a.ReadSecurity = GetU16(record + kReadSecurityAt);
  a.ReadFlags = GetFlags(record + kReadFlagsAt);
  a.WriteSecurity = GetU16(record + kWriteSecurityAt);
  a.WriteFlags = GetFlags(record + kWriteFlagsAt);
  a.SysopSecurity = GetU16(record + kSysopSecurityAt);
  a.SysopFlags = GetFlags(record + kSysopFlagsAt);
  a.OriginLine = GetPString(record + kOriginLineAt, kOriginLineWidth);
  a.AddressIndex = record[kAddressIndexAt];
  return a;
}

// Bytes 44 to 47 keep whatever the buffer held, so a caller building a new record must clear it
// first.
void EncodeRaMessageArea(const RaMessageArea& a, uint8_t* record) {
  PutPString(record + kAreaNameAt, kAreaNameWidth, a.AreaName);
  record[kAreaTypeAt] = a.AreaType;
  record[kMessageKindsAt] = a.MessageKinds;
  record[kAreaAttributesAt] = a.AreaAttributes;
  PutU16(record + kReadSecurityAt, a.ReadSecurity);
  PutFlags(record + kReadFlagsAt, a.ReadFlags);
  PutU16(record + kWriteSecurityAt, a.WriteSecurity);
  PutFlags(record + kWriteFlagsAt, a.WriteFlags);
  PutU16(record + kSysopSecurityAt, a.SysopSecurity);
  PutFlags(record + kSysopFlagsAt, a.SysopFlags);
  PutPString(record + kOriginLineAt, kOriginLineWidth, a.OriginLine);
  record[kAddressIndexAt] = a.AddressIndex;
}

RaMessageArea& MessageAreas::Area(int n) {
  return areas_[AreaSlot(n)];
}

const RaMessageArea& MessageAreas::Area(int n) const {
  return areas_[AreaSlot(n)];
}

bool MessageAreas::Exists(int n) const {
  // The range is tested first, so a number outside 1 to 200 gives false here, where Area would
  // throw.
  return n >= 1 && n <= kMessageAreaCount && Area(n).Exists();
}

// The start directory wins over the RA directory, and that over the message base. The result is
// the directory alone, without the name, and is empty when the file is in none of them.
std::string LocateBbsFile(Env& env, const BbsSetup& setup, const std::string& name) {
  for (const std::string* dir : {&setup.StartDir, &setup.RaDir, &setup.MessageBaseDir}) {
    if (FileExists(env, *dir + name)) return *dir;
  }
  return std::string();
}

// Unlike LocateBbsFile this looks in the message base first, skips the start directory and returns
// the full path including the name.
std::string LocateInBaseOrRa(Env& env, const BbsSetup& setup, const std::string& name) {
  for (const std::string* dir : {&setup.MessageBaseDir, &setup.RaDir}) {
    if (FileExists(env, *dir + name)) return *dir + name;
  }
  return std::string();
}

BbsSetup LoadBbsSetup(Host& host) {
  Env& env = host.env;
  BbsSetup setup;
  setup.StartDir = CurrentDirectory(env);
  std::string ra = env.GetEnv("RA");
  if (ra.empty()) FatalError("Missing RA Environment path");
  setup.RaDir = AddBackslash(env.FullPath(ra));

  // The order is fixed: finding Config.Ra needs StartDir and RaDir, and the message base comes out
  // of Config.Ra. Only once it is set can the searches below cover all three directories.
  setup.Config = ReadConfigRa(host, setup);
  RaConfig& config = setup.Config;
  config.MessageBaseDir = FullDir(env, config.MessageBaseDir);
  setup.MessageBaseDir = config.MessageBaseDir;

  // This one and FilesRaDir may stay empty: the checks at the end cover only the message base,
  // Messages.Ra and Config.Ra, so users of these two must allow for a missing file.
  setup.ExitInfoDir = LocateBbsFile(env, setup, "ExitInfo.Bbs");
  setup.MessagesRaDir = LocateBbsFile(env, setup, "Messages.Ra");
  setup.ConfigRaDir = LocateBbsFile(env, setup, "Config.Ra");
  setup.FilesRaDir = LocateBbsFile(env, setup, "Files.Ra");

  // Held in memory only, so the full host paths are not cut to the record's 60 characters.
  config.LogFilePath = FullFile(env, config.LogFilePath);
  config.DisplayFileDir = FullDir(env, config.DisplayFileDir);
  config.FileListDir = FullDir(env, config.FileListDir);

  if (setup.MessageBaseDir.empty()) FatalError("Error in Msg Base Path");
  if (setup.MessagesRaDir.empty()) FatalError("Error in Messages.Ra Path");
  if (setup.ConfigRaDir.empty()) FatalError("Error in Config.Ra Path");
  return setup;
}

MessageAreas LoadMessageAreas(Host& host, const BbsSetup& setup) {
  std::unique_ptr<File> file;
  // Opened for reading with sharing allowed, so other programs may keep the file open. While it is
  // locked, the callback tells the local screen that the open is being retried.
  bool opened = OpenWithRetry(host.env, setup.MessagesRaDir + "Messages.Ra", OpenMode::kRead,
                              ShareMode::kDenyNone, host.retry, &file, nullptr, [&host] {
                                host.notice.LocalNotice("Lock - Retrying Messages.Ra reset");
                              });
  if (!opened) FatalError("Error resetting RaMessage File");
  // Zero past a shorter file, so the areas it lacks have no name.
  std::vector<uint8_t> bytes(kMessagesRaBytes);
  size_t got = 0;
  // A short read is accepted. From a file of 25 records, 3200 bytes, areas 26 to 200 are decoded
  // from the zeros already in the buffer.
  CheckIo(file->Read(bytes.data(), bytes.size(), &got), "Message file read");
  IgnoreStatus(file->Close(), "opened read-only: a failed close loses nothing");
  MessageAreas areas;
  for (int n = 1; n <= kMessageAreaCount; ++n) {
    // Area numbers start at 1 and file records at 0: area 2 is read at byte 128, and area 200 at
    // 25472, ending exactly at the buffer's 25600 bytes.
    areas.Area(n) =
        DecodeRaMessageArea(bytes.data() + static_cast<size_t>(n - 1) * kRaMessageAreaSize);
  }
  return areas;
}

}  // namespace jolto
