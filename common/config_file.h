// Config.Jol: the door's one configuration record, its defaults, and how the editor and the
// door load and save it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/area_number.h"
#include "common/host/env.h"
#include "common/host/host.h"

namespace jolto {

// Stored as one byte; values outside 0..2 are kept as they are (the door does not range-check
// what the editor wrote).
enum class ChoiceMode : uint8_t { kYes = 0, kNo = 1, kAsk = 2 };
// Whether a packet carries what the mode is for: always, or when asked and the caller wants it.
inline bool Wanted(ChoiceMode mode, bool caller_wants) {
  return mode == ChoiceMode::kYes || (mode == ChoiceMode::kAsk && caller_wants);
}

// Whether the door speaks UTF-8 to callers on the line: never, always, or as each caller's
// terminal shows at start-up and the caller chooses. Numbered in this order, unlike ChoiceMode.
enum class Utf8Callers : uint8_t { kNo = 0, kYes = 1, kAsk = 2 };

// Networks A..Z: letter n (A = 1) is bit n-1.
struct NetworkSet {
  static constexpr int kNetworks = 26;

  uint32_t bits = 0;

  // n outside 1..26 is never a member and cannot be set.
  bool Contains(int n) const;
  void Set(int n, bool member);
};

struct AreaConfig {
  static constexpr size_t kSize = 21;

  ChoiceMode Availability = ChoiceMode::kAsk;
  NetworkSet Networks;
  uint8_t AreaFlags = 0;
  bool AllowAnsi = false;
  std::string ShortName;  // at most 12
  bool StripTagLines = true;

  // Bits of AreaFlags.
  static constexpr uint8_t kAllowHiBit = 0x01;
  static constexpr uint8_t kKeepTearLine = 0x02;
  static constexpr uint8_t kTagToOrigin = 0x04;

  bool AllowHiBit() const { return (AreaFlags & kAllowHiBit) != 0; }
  bool KeepTearLine() const { return (AreaFlags & kKeepTearLine) != 0; }
  bool TagToOrigin() const { return (AreaFlags & kTagToOrigin) != 0; }
  void SetAllowHiBit(bool on) { SetFlag(kAllowHiBit, on); }
  void SetKeepTearLine(bool on) { SetFlag(kKeepTearLine, on); }
  void SetTagToOrigin(bool on) { SetFlag(kTagToOrigin, on); }

  void Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;

 private:
  void SetFlag(uint8_t bit, bool on);
};

struct ProtocolEntry {
  static constexpr size_t kSize = 166;

  char ChoiceChar = ' ';
  std::string Name;  // at most 20
  bool Active = false;
  std::string ProgramPath;  // at most 50
  std::string SendCommand;  // at most 45
  std::string RecvCommand;  // at most 45

  void Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

// A value-initialised record holds every default that does not depend on which programs are
// installed: program paths empty, every protocol slot and packer inactive. MakeDefaultConfig
// adds the rest.
struct ConfigRecord {
  static constexpr size_t kSize = 6107;
  static constexpr int kAreas = kMessageAreaCount;
  static constexpr int kProtocols = 10;
  static constexpr int kBulletins = 10;
  static constexpr int kPackers = 10;

  std::string BbsId = "BBSID";  // at most 8
  std::string BbsPhone;         // at most 40
  uint16_t LockedBaud = 0;
  bool DirectScreenWrites = true;
  bool ForceUserName = true;
  uint16_t DefaultArea = 1;
  uint16_t MaxMsgs = 2000;
  uint16_t MaxMsgsPerConf = 200;
  ChoiceMode NewFilesMode = ChoiceMode::kAsk;
  ChoiceMode ScreensMode = ChoiceMode::kAsk;
  ChoiceMode BulletinsMode = ChoiceMode::kAsk;
  uint16_t MinCrashSecurity = 100;
  uint16_t MinImmediateSecurity = 100;
  uint16_t MyNetCost = 0;
  uint16_t NormalCost = 25;
  uint16_t InterZoneCost = 100;
  uint16_t CrashCost = 50;
  uint16_t ImmediateCost = 75;
  std::string WelcomeScreen = "WELCOME";  // these three and each bulletin: at most 8
  std::string NewsScreen = "NEWS";
  std::string GoodbyeScreen = "GOODBYE";
  std::array<std::string, kBulletins> Bulletins;  // bulletin n at [n-1]
  // Indexed by archive type - 1: 1 LZH, 2 ZIP, 3 ARC, 4 ZOO, 5 DWC, 6 ARJ, 7 HYP.
  std::array<bool, kPackers> PackerActive{};
  std::array<AreaConfig, kAreas> Areas;                                  // area n at [n-1]
  std::array<ProtocolEntry, kProtocols> Protocols = DefaultProtocols();  // slot n at [n-1]
  std::string TempPath;                                                  // at most 40
  bool AltFileLocking = false;
  uint8_t ConfigFlags = 0;

  // Bits of ConfigFlags.
  static constexpr uint8_t kRedateMsgs = 0x01;
  // Callers may choose extended (QWKE) packets: full names and subjects both ways.
  static constexpr uint8_t kQwkePackets = 0x02;
  // Bits 4 and 5: Utf8Callers. The fourth value, 3, is none; the door takes it as kNo.
  static constexpr int kUtf8CallersShift = 4;
  static constexpr uint8_t kUtf8CallersMask = 0x30;
  // A posted reply is linked to the message it answers: its ReplyTo, that message's NextReply.
  static constexpr uint8_t kLinkReplies = 0x04;
  // Callers may choose HEADERS.DAT in their QWK packets, and it is read from their replies.
  static constexpr uint8_t kHeadersDat = 0x08;

  bool RedateMsgs() const { return (ConfigFlags & kRedateMsgs) != 0; }
  void SetRedateMsgs(bool on);
  bool QwkePackets() const { return (ConfigFlags & kQwkePackets) != 0; }
  Utf8Callers Utf8CallersMode() const;
  void SetUtf8CallersMode(Utf8Callers mode);
  bool LinkReplies() const { return (ConfigFlags & kLinkReplies) != 0; }
  bool HeadersDat() const { return (ConfigFlags & kHeadersDat) != 0; }

  // Area n, 1..200; anything else throws std::out_of_range.
  AreaConfig& Area(int n);
  const AreaConfig& Area(int n) const;

  // The letters, names and command lines of the ten slots; paths empty, all inactive.
  static std::array<ProtocolEntry, kProtocols> DefaultProtocols();

  void Decode(const uint8_t* p);
  void Encode(uint8_t* p) const;
};

// The range a number or letter of Config.Jol may hold where the editor allows less than its
// bytes could: what the editor's forms let the sysop enter, and what ConfigValuesOutOfRange
// holds a loaded file to.
struct ValueRange {
  uint16_t low;
  uint16_t high;
};
struct ConfigValueLimits {
  ValueRange default_area{1, ConfigRecord::kAreas};
  ValueRange max_msgs{1, 2000};
  ValueRange max_msgs_per_conf{1, 999};
  ValueRange choice_char{'A', 'Z'};  // a protocol slot's letter
};
inline constexpr ConfigValueLimits kConfigLimits{};

// The defaults, with program paths found and slots and packers active only where their program
// file exists. Protocol programs are looked for beside the running program first, then along
// PATH; a DOS name such as "DSZ.COM" finds this host's program named dsz, the protocol front end,
// whose slots (1 to 4) are active only when the lrzsz programs their command lines run are
// there too. A path too long for its field is not stored: the slots get the fallback and stay
// inactive, with a notice. Used when Config.Jol does not exist.
ConfigRecord MakeDefaultConfig(Env& env, NoticeSink* notice = nullptr);

// Editor: "Config.Jol" in dir (the editor's current directory). Defaults when the file is
// missing (notices of making them to notice); any failure is fatal (FatalError) with the
// editor's texts. The save writes a new file beside Config.Jol and renames it over it, so a door
// starting meanwhile reads either the old or the new record whole, and two saves at once leave
// one of the two. Once the new file is in Config.Jol's place, a failure to flush its directory
// is a notice (to notice): the save is made. A Config.Jol that is a link is saved where it leads,
// but through no link of another user's (Env::LinkTarget): both refuse one, the load so that
// the sysop edits nothing the save would then refuse to write.
// With out_of_range given, the loaded file's ConfigValuesOutOfRange are put there.
ConfigRecord LoadConfigFile(Env& env, const std::string& dir, NoticeSink* notice = nullptr,
                            std::vector<std::string>* out_of_range = nullptr);
void SaveConfigFile(Env& env, const std::string& dir, const ConfigRecord& config,
                    NoticeSink* notice = nullptr);

// The fields of a Config.Jol image (kSize bytes) holding what neither the editor nor the door
// writes: a number outside the range the editor allows, a Yes/No/Ask byte past 2, a yes/no byte
// other than 0 and 1, a protocol letter outside A..Z, a text whose length byte runs past its
// field, "UTF-8 Callers" (bits 4 and 5 of ConfigFlags) at 3. Each is said in file order as
// "label: value, not what it may be". The unused bits of the flag bytes and network sets are no
// range: a later version may give them a meaning.
std::vector<std::string> ConfigValuesOutOfRange(const uint8_t* bytes);

// Door: dir is where the BBS-file search found "Config.Jol", empty when it found none. The open
// is retried by host.retry; failures are fatal with the door's texts.
ConfigRecord LoadDoorConfig(Host& host, const std::string& dir);

// A caller's protocol letter names an active slot (letters compared in upper case).
bool ProtocolChoiceValid(const ConfigRecord& config, char c);
// A caller's packer letter names an active packer the door can pack with: L, Z, A, O, J or H
// (never D).
bool PackerChoiceValid(const ConfigRecord& config, char c);

}  // namespace jolto
