// The BBS's picture as every program takes it at start-up: its directories, the system record
// of Config.Ra and the message-area table of Messages.Ra, and the access rule on areas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/area_number.h"
#include "common/host/host.h"

namespace jolto {

// Flag sets 1..4 of a user or of an area's requirement, one byte each.
using FlagBytes = std::array<uint8_t, 4>;

// A caller with the level and flags meets a requirement when the level is high enough and the
// caller holds every flag bit the requirement sets.
bool MeetsAccess(uint16_t level, const FlagBytes& flags, uint16_t required_level,
                 const FlagBytes& required_flags);

struct NodeAddress {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;  // 0: no point
};

inline constexpr size_t kRaConfigSize = 3186;
inline constexpr size_t kNodeAddressCount = 10;

// The fields of Config.Ra's first record that the programs use; the other bytes are the BBS's.
struct RaConfig {
  std::string DisplayFileDir;
  std::string MessageBaseDir;
  std::array<NodeAddress, kNodeAddressCount> NodeAddresses{};
  std::string BbsName;
  std::string DefaultOriginLine;
  std::string SysopName;
  std::string LogFilePath;
  uint16_t InactivitySeconds = 0;  // 0: no time-out
  uint8_t SharingAllowed = 0;
  uint8_t LogStyle = 0;
  std::string BbsLocation;
  uint8_t ClearWithBreak = 0;
  std::string FileListDir;
};

// record holds kRaConfigSize bytes.
RaConfig DecodeRaConfig(const uint8_t* record);
// Writes the fields over an existing record image, so the bytes the programs do not interpret
// keep whatever the image held. BbsName and BbsLocation have no width of their own: they are
// cut to the room before the next field that is read.
void EncodeRaConfig(const RaConfig& config, uint8_t* record);

inline constexpr size_t kRaMessageAreaSize = 128;

enum RaAreaType : uint8_t { kLocalArea = 0, kNetmailArea = 1, kEchomailArea = 2 };
enum RaMessageKinds : uint8_t { kPrivateAndPublic = 0, kPrivateOnly = 1, kPublicOnly = 2 };

// One record of Messages.Ra.
struct RaMessageArea {
  std::string AreaName;  // empty: the area does not exist
  uint8_t AreaType = kLocalArea;
  uint8_t MessageKinds = kPrivateAndPublic;
  uint8_t AreaAttributes = 0;
  uint16_t ReadSecurity = 0;
  FlagBytes ReadFlags{};
  uint16_t WriteSecurity = 0;
  FlagBytes WriteFlags{};
  uint16_t SysopSecurity = 0;
  FlagBytes SysopFlags{};
  std::string OriginLine;
  uint8_t AddressIndex = 0;  // entry of RaConfig::NodeAddresses

  bool Exists() const { return !AreaName.empty(); }
  bool AddOriginLine() const { return (AreaAttributes & 0x01) != 0; }
  bool AnyFromName() const { return (AreaAttributes & 0x08) != 0; }
};

// record holds kRaMessageAreaSize bytes.
RaMessageArea DecodeRaMessageArea(const uint8_t* record);
// Writes the fields over the record; the four unused bytes at 44 keep what they held.
void EncodeRaMessageArea(const RaMessageArea& area, uint8_t* record);

// The 200 areas of Messages.Ra, area n being record n-1.
class MessageAreas {
 public:
  // n in 1..200; any other number is a programming error and throws std::out_of_range.
  RaMessageArea& Area(int n);
  const RaMessageArea& Area(int n) const;
  // False for numbers outside 1..200 and for areas without a name.
  bool Exists(int n) const;

 private:
  std::array<RaMessageArea, kMessageAreaCount> areas_{};
};

// The directories are full host paths ending in the host separator, or empty.
struct BbsSetup {
  std::string StartDir;
  std::string RaDir;
  std::string MessageBaseDir;
  // Where LocateBbsFile found Config.Ra, Messages.Ra, ExitInfo.Bbs and Files.Ra.
  std::string ConfigRaDir;
  std::string MessagesRaDir;
  std::string ExitInfoDir;
  std::string FilesRaDir;
  // After LoadBbsSetup, MessageBaseDir, LogFilePath, DisplayFileDir and FileListDir hold full
  // host paths (the directories ending in the separator); a field left empty stays empty.
  RaConfig Config;
};

// The first of StartDir, RaDir and MessageBaseDir that holds the file (any letter case), or
// empty. An empty MessageBaseDir makes the last candidate the bare name in the current directory.
std::string LocateBbsFile(Env& env, const BbsSetup& setup, const std::string& name);

// The path of the file in MessageBaseDir, else in RaDir (any letter case), where the BBS keeps
// its per-user files; empty when neither holds it.
std::string LocateInBaseOrRa(Env& env, const BbsSetup& setup, const std::string& name);

// Finds the directories and reads Config.Ra; every failure is fatal.
BbsSetup LoadBbsSetup(Host& host);

// Reads Messages.Ra from MessagesRaDir: areas beyond a shorter file are empty, records after the
// 200th are ignored. Each refused open is noted locally before it is tried again.
MessageAreas LoadMessageAreas(Host& host, const BbsSetup& setup);

}  // namespace jolto
