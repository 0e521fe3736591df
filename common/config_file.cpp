// Config.Jol: record coding at its fixed offsets, defaults, and the editor's and door's loads.
#include "common/config_file.h"

#include <initializer_list>
#include <random>

#include "common/archivers.h"
#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/protocol_command.h"
#include "common/text.h"

namespace jolto {

namespace {

constexpr char kFileName[] = "Config.Jol";

// Offsets inside each record, apart from the records' own constants.
namespace config_at {
// A text field takes its width plus a length byte: BbsId, 8 wide, fills bytes 0 to 8, and
// BbsPhone, 40 wide, fills 9 to 49, so LockedBaud starts at 50. Numbers are words of two bytes. A
// door and an editor on different machines read the same file, so these values may not move.
constexpr size_t BbsId = 0;
constexpr size_t BbsPhone = 9;
constexpr size_t LockedBaud = 50;
constexpr size_t DirectScreenWrites = 52;
constexpr size_t ForceUserName = 53;
constexpr size_t DefaultArea = 54;
constexpr size_t MaxMsgs = 56;
constexpr size_t MaxMsgsPerConf = 58;
constexpr size_t NewFilesMode = 60;
constexpr size_t ScreensMode = 61;
constexpr size_t BulletinsMode = 62;
constexpr size_t MinCrashSecurity = 63;
constexpr size_t MinImmediateSecurity = 65;
constexpr size_t MyNetCost = 67;
constexpr size_t NormalCost = 69;
constexpr size_t InterZoneCost = 71;
constexpr size_t CrashCost = 73;
constexpr size_t ImmediateCost = 75;
constexpr size_t WelcomeScreen = 77;
constexpr size_t NewsScreen = 86;
constexpr size_t GoodbyeScreen = 95;
// From here to TempPath the offsets are starts of arrays: an element lies at the start plus its
// index from 0 times the element size. The second bulletin is at 104 + 9 = 113.
constexpr size_t Bulletins = 104;
constexpr size_t PackerActive = 194;
constexpr size_t Areas = 204;
constexpr size_t Protocols = 4404;
constexpr size_t TempPath = 6064;
constexpr size_t AltFileLocking = 6105;
constexpr size_t ConfigFlags = 6106;
}  // namespace config_at

namespace area_at {
// Relative to the start of one area's record. Networks is a number of four bytes, and ShortName is
// 12 wide with a length byte, filling 7 to 19.
constexpr size_t Availability = 0;
constexpr size_t Networks = 1;
constexpr size_t AreaFlags = 5;
constexpr size_t AllowAnsi = 6;
constexpr size_t ShortName = 7;
constexpr size_t StripTagLines = 20;
}  // namespace area_at

namespace slot_at {
// Relative to the start of one protocol slot. The path and both command lines are text fields, so
// each takes one byte more than its width: 51, 46 and 46.
constexpr size_t ChoiceChar = 0;
constexpr size_t Name = 1;
constexpr size_t Active = 22;
constexpr size_t ProgramPath = 23;
constexpr size_t SendCommand = 74;
constexpr size_t RecvCommand = 120;
}  // namespace slot_at

constexpr size_t kScreenWidth = 8;
constexpr size_t kScreenSize = kScreenWidth + 1;
constexpr size_t kProgramPathWidth = 50;
constexpr size_t kCommandWidth = 45;

// These checks tie the offsets to the array counts and record sizes, for instance 104 + 10 * 9 =
// 194. Changing a count or a size without moving what follows it stops the build, instead of
// letting one array overlap the next field.
static_assert(config_at::Bulletins + ConfigRecord::kBulletins * kScreenSize ==
              config_at::PackerActive);
static_assert(config_at::PackerActive + ConfigRecord::kPackers == config_at::Areas);
static_assert(config_at::Areas + ConfigRecord::kAreas * AreaConfig::kSize == config_at::Protocols);
static_assert(config_at::Protocols + ConfigRecord::kProtocols * ProtocolEntry::kSize ==
              config_at::TempPath);
static_assert(config_at::TempPath + 41 == config_at::AltFileLocking);
static_assert(config_at::ConfigFlags + 1 == ConfigRecord::kSize);
static_assert(area_at::StripTagLines + 1 == AreaConfig::kSize);
static_assert(slot_at::RecvCommand + kCommandWidth + 1 == ProtocolEntry::kSize);

// Any nonzero byte reads as true, while PutBool writes 1. A stored 7 therefore becomes 1 after a
// load and a save.
bool GetBool(const uint8_t* p) {
  return *p != 0;
}
void PutBool(uint8_t* p, bool v) {
  *p = v ? 1 : 0;
}
// The byte is converted without a check, so a value above 2 passes through here; CheckRange
// reports it from the raw record.
ChoiceMode GetChoice(const uint8_t* p) {
  return static_cast<ChoiceMode>(*p);
}
void PutChoice(uint8_t* p, ChoiceMode m) {
  *p = static_cast<uint8_t>(m);
}

// bit is a mask, not a bit number: with flags 0x05 and bit 0x04, switching off gives 0x01. The
// cast is needed because the operators work on int.
uint8_t WithBit(uint8_t flags, uint8_t bit, bool on) {
  return static_cast<uint8_t>(on ? (flags | bit) : (flags & ~bit));
}

// The first of the names found (beside this program, then along PATH), else the fallback. A
// path too long for the field is not cut, which could leave it naming another file: the slots
// get the fallback, as when nothing was found, and the sysop is told.
std::string FoundProgram(Env& env, NoticeSink* notice, std::initializer_list<const char*> names,
                         const std::string& fallback) {
  for (const char* name : names) {
    std::string path = FindProtocolProgram(env, name);
    if (path.empty()) continue;
    // Exactly 50 characters still fit.
    if (path.size() <= kProgramPathWidth) return path;
    if (notice != nullptr) {
      notice->LocalNotice(path + " is longer than the " + std::to_string(kProgramPathWidth) +
                          " characters a protocol path may have; its slots stay inactive");
    }
    // Ends the search at the first program found: when the path of DSZ.COM is too long, DSZ.EXE is
    // no longer looked for.
    return fallback;
  }
  return fallback;
}

// Eight random hex digits: two saves at the same moment are not to be expected to draw the same.
std::string TempSuffix() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string suffix;
  // One 32-bit draw supplies all eight digits, four bits each, lowest first: 0x1234ABCD becomes
  // "DCBA4321".
  uint32_t bits = random();
  for (int i = 0; i < 8; ++i, bits >>= 4) suffix += kHex[bits & 0xF];
  return suffix;
}

// Where a save of Config.Jol in dir writes: through links to a copy shared by several nodes,
// but only links of this user's or root's (see Env::LinkTarget). Another user's link is refused
// rather than replaced: in its place the node would go on alone with a Config.Jol of its own,
// unseen by the others, and the link is the sysop's to look at.
std::string SavePath(Env& env, const std::string& dir) {
  std::string target;
  // Both LoadConfigFile and SaveConfigFile work on the path this gives, so they agree on the file.
  // A Config.Jol that does not exist yet is no failure here: the caller tests for it afterwards.
  const Status s = env.LinkTarget(AddBackslash(dir) + kFileName, &target);
  if (!s.ok()) FatalError(CodeText(s, "Config.Jol cannot be saved: " + s.message()));
  return target;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  // Words are numbered from 1, so the loop runs up to and including the count; a line without
  // words gives an empty list.
  for (size_t n = 1; n <= WordCount(line); ++n) words.push_back(ExtractWord(line, n));
  return words;
}

// The protocol front end runs lrzsz: a DSZ slot works only when the transfer programs of both
// its command lines are there.
bool TransferProgramsFound(Env& env, const ProtocolEntry& slot) {
  for (const std::string* line : {&slot.SendCommand, &slot.RecvCommand}) {
    TransferCommand command;
    // The template is expanded first because the parser takes the words of a finished command
    // line. What is used of the result is the program name, so the values filled in serve just to
    // complete the line. The lookup on the right runs only after a successful parse, when command
    // holds a program.
    if (!ParseTransferCommand(Words(ExpandTemplate(*line, "BBSID.QWK", 1, 0, 0)), &command).ok() ||
        FindTransferProgram(env, command.program).empty()) {
      return false;
    }
  }
  return true;
}

// What a field may hold, as the editor lets the sysop set it.
enum class RangeKind { kWord, kChoice, kYesNo, kLetter, kText, kUtf8Callers };

// One entry serves every record of its kind, because the caller adds the start of the record to
// the offset. Kinds that need no limits leave them zero, and CheckRange does not look at them for
// those.
struct FieldRange {
  const char* label;  // the editor's prompt
  size_t at;          // from the start of the record the field lies in
  RangeKind kind;
  ValueRange limits{};  // kWord, kLetter; kText: 0 to the field's width
};

// The words not listed take any value.
constexpr FieldRange kHeadRanges[] = {
    {"Bbs Id", config_at::BbsId, RangeKind::kText, {0, 8}},
    {"Bbs Phone Number", config_at::BbsPhone, RangeKind::kText, {0, 40}},
    {"Direct Scrn Writes", config_at::DirectScreenWrites, RangeKind::kYesNo},
    {"Force User Name", config_at::ForceUserName, RangeKind::kYesNo},
    {"Default Msg Area", config_at::DefaultArea, RangeKind::kWord, kConfigLimits.default_area},
    {"Maximum Msgs", config_at::MaxMsgs, RangeKind::kWord, kConfigLimits.max_msgs},
    {"Max Msgs Per Conf", config_at::MaxMsgsPerConf, RangeKind::kWord,
     kConfigLimits.max_msgs_per_conf},
    {"New Files", config_at::NewFilesMode, RangeKind::kChoice},
    {"Send Screens", config_at::ScreensMode, RangeKind::kChoice},
    {"Send Bulletins", config_at::BulletinsMode, RangeKind::kChoice},
    {"Hello Screen File", config_at::WelcomeScreen, RangeKind::kText, {0, kScreenWidth}},
    {"News Screen File", config_at::NewsScreen, RangeKind::kText, {0, kScreenWidth}},
    {"GoodBye Screen File", config_at::GoodbyeScreen, RangeKind::kText, {0, kScreenWidth}},
};
// Networks and AreaFlags have no entry, so whatever bits they hold are not reported.
constexpr FieldRange kAreaRanges[] = {
    {"Available", area_at::Availability, RangeKind::kChoice},
    {"Allow Ansi", area_at::AllowAnsi, RangeKind::kYesNo},
    {"Short Name", area_at::ShortName, RangeKind::kText, {0, 12}},
    {"Strip TagLines", area_at::StripTagLines, RangeKind::kYesNo},
};
constexpr FieldRange kSlotRanges[] = {
    {"Choice Char", slot_at::ChoiceChar, RangeKind::kLetter, kConfigLimits.choice_char},
    {"Protocol Name", slot_at::Name, RangeKind::kText, {0, 20}},
    {"Active", slot_at::Active, RangeKind::kYesNo},
    {"Path\\Program.Ext", slot_at::ProgramPath, RangeKind::kText, {0, kProgramPathWidth}},
    {"Send Command Line", slot_at::SendCommand, RangeKind::kText, {0, kCommandWidth}},
    {"Recv Command Line", slot_at::RecvCommand, RangeKind::kText, {0, kCommandWidth}},
};
// These fields lie behind the arrays, so keeping them apart from the head fields lets the messages
// come out in file order.
constexpr FieldRange kTailRanges[] = {
    {"Temp File Path", config_at::TempPath, RangeKind::kText, {0, 40}},
    {"Alt File Locking", config_at::AltFileLocking, RangeKind::kYesNo},
    {"UTF-8 Callers", config_at::ConfigFlags, RangeKind::kUtf8Callers},
};

// Adds "prefix label: value, not ..." when the field at p holds what it may not.
void CheckRange(const FieldRange& range, const uint8_t* p, const std::string& prefix,
                std::vector<std::string>* said) {
  const std::string label = prefix + range.label + ": ";
  // What this byte means depends on the kind: the value itself, the length byte of a text, or just
  // the low half of a word.
  const unsigned byte = *p;
  const unsigned low = range.limits.low;
  const unsigned high = range.limits.high;
  switch (range.kind) {
    case RangeKind::kWord: {
      // A word needs both bytes: 300 is stored as 0x2C, 0x01, and its first byte alone would read
      // as 44.
      const unsigned word = GetU16(p);
      if (word < low || word > high) {
        said->push_back(label + std::to_string(word) + ", not " + std::to_string(low) + " to " +
                        std::to_string(high));
      }
      return;
    }
    case RangeKind::kChoice:
      if (byte > 2)
        said->push_back(label + std::to_string(byte) + ", not 0 (Yes), 1 (No) or 2 (Ask)");
      return;
    case RangeKind::kYesNo:
      if (byte > 1) said->push_back(label + std::to_string(byte) + ", not 0 (N) or 1 (Y)");
      return;
    case RangeKind::kLetter:
      if (byte < low || byte > high) {
        // A visible character is shown in quotes; a blank, a control character or a byte from 0x7F
        // up is given as a number, so that the message stays readable.
        const bool shown = byte > ' ' && byte < 0x7F;
        said->push_back(label +
                        (shown ? "'" + std::string(1, static_cast<char>(byte)) + "'"
                               : "byte " + std::to_string(byte)) +
                        ", not " + static_cast<char>(low) + " to " + static_cast<char>(high));
      }
      return;
    case RangeKind::kUtf8Callers: {
      // The mode shares its byte with other flags, so it is masked and shifted down before it is
      // judged. The other bits are not checked.
      const unsigned mode =
          (byte & ConfigRecord::kUtf8CallersMask) >> ConfigRecord::kUtf8CallersShift;
      if (mode > 2)
        said->push_back(label + std::to_string(mode) + ", not 0 (No), 1 (Yes) or 2 (Ask)");
      return;
    }
    case RangeKind::kText:
      // Compares the stored length with the field's width. Decoding would hide the difference: a
      // length of 12 in a field 8 wide simply reads as 8 characters.
      if (byte > high) {
        said->push_back(label + std::to_string(byte) + " characters, not at most " +
                        std::to_string(high));
      }
      return;
  }
}

}  // namespace

// bytes must hold a whole record of ConfigRecord::kSize bytes. The messages follow the order of
// the fields in the file, and an empty result means that no checked field is out of range. Nothing
// is changed or refused here; what to do about the messages is up to the caller.
std::vector<std::string> ConfigValuesOutOfRange(const uint8_t* bytes) {
  std::vector<std::string> said;
  for (const FieldRange& r : kHeadRanges) CheckRange(r, bytes + r.at, "", &said);
  for (size_t i = 0; i < ConfigRecord::kBulletins; ++i) {
    // Numbered from 01 with two digits: index 0 gives "01" and index 9 gives "10".
    std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
    // The pointer already leads to the field and the prefix already names it, hence the offset of
    // 0 and the empty label.
    CheckRange({"", 0, RangeKind::kText, {0, kScreenWidth}},
               bytes + config_at::Bulletins + i * kScreenSize, "Bulletin " + number, &said);
  }
  for (size_t i = 0; i < ConfigRecord::kPackers; ++i) {
    // Archive types count from 1 and the bytes from 0. A slot beyond the known types has no
    // extension to show and is named by its number.
    int type = static_cast<int>(i) + 1;
    std::string name = type <= kArchiveTypeCount ? ArchiveExtension(type).substr(1)
                                                 : "slot " + std::to_string(type);
    CheckRange({"", 0, RangeKind::kYesNo}, bytes + config_at::PackerActive + i, "Packer " + name,
               &said);
  }
  for (size_t i = 0; i < ConfigRecord::kAreas; ++i) {
    // Areas are numbered from 1 in the messages, while their records are counted from 0.
    const uint8_t* area = bytes + config_at::Areas + i * AreaConfig::kSize;
    for (const FieldRange& r : kAreaRanges) {
      CheckRange(r, area + r.at, "Area " + std::to_string(i + 1) + " ", &said);
    }
  }
  for (size_t i = 0; i < ConfigRecord::kProtocols; ++i) {
    // The Active byte of protocol 3, for example, is at 4404 + 2 * 166 + 22 = 4758.
    const uint8_t* slot = bytes + config_at::Protocols + i * ProtocolEntry::kSize;
    for (const FieldRange& r : kSlotRanges) {
      CheckRange(r, slot + r.at, "Protocol " + std::to_string(i + 1) + " ", &said);
    }
  }
  for (const FieldRange& r : kTailRanges) CheckRange(r, bytes + r.at, "", &said);
  return said;
}

// Networks count from 1, so network 3 is bit 2. A number outside the range is simply no member;
// the test also keeps 0 from becoming a shift by -1.
bool NetworkSet::Contains(int n) const {
  if (n < 1 || n > kNetworks) return false;
  return (bits >> (n - 1) & 1U) != 0;
}

// Uses the same numbering as Contains. A number outside the range changes nothing, and the caller
// is not told.
void NetworkSet::Set(int n, bool member) {
  if (n < 1 || n > kNetworks) return;
  uint32_t bit = 1U << (n - 1);
  bits = member ? (bits | bit) : (bits & ~bit);
}

void AreaConfig::SetFlag(uint8_t bit, bool on) {
  AreaFlags = WithBit(AreaFlags, bit, on);
}

// p is the start of this area's own record, not of the whole file. Offsets and widths must match
// those in Encode, or a load followed by a save would alter the file.
void AreaConfig::Decode(const uint8_t* p) {
  Availability = GetChoice(p + area_at::Availability);
  Networks.bits = GetU32(p + area_at::Networks);
  AreaFlags = p[area_at::AreaFlags];
  AllowAnsi = GetBool(p + area_at::AllowAnsi);
  ShortName = GetPString(p + area_at::ShortName, 12);
  StripTagLines = GetBool(p + area_at::StripTagLines);
}

// Writes each of the record's 21 bytes, and PutPString zeroes what a short name leaves free, so
// the buffer need not be cleared beforehand.
void AreaConfig::Encode(uint8_t* p) const {
  PutChoice(p + area_at::Availability, Availability);
  PutU32(p + area_at::Networks, Networks.bits);
  p[area_at::AreaFlags] = AreaFlags;
  PutBool(p + area_at::AllowAnsi, AllowAnsi);
  PutPString(p + area_at::ShortName, 12, ShortName);
  PutBool(p + area_at::StripTagLines, StripTagLines);
}

void ProtocolEntry::Decode(const uint8_t* p) {
  ChoiceChar = static_cast<char>(p[slot_at::ChoiceChar]);
  Name = GetPString(p + slot_at::Name, 20);
  Active = GetBool(p + slot_at::Active);
  ProgramPath = GetPString(p + slot_at::ProgramPath, kProgramPathWidth);
  SendCommand = GetPString(p + slot_at::SendCommand, kCommandWidth);
  RecvCommand = GetPString(p + slot_at::RecvCommand, kCommandWidth);
}

// A text too long for its field is cut without a word by PutPString. For ProgramPath the cut could
// name another file, which is why FoundProgram never passes on a path of more than 50 characters.
void ProtocolEntry::Encode(uint8_t* p) const {
  p[slot_at::ChoiceChar] = static_cast<uint8_t>(ChoiceChar);
  PutPString(p + slot_at::Name, 20, Name);
  PutBool(p + slot_at::Active, Active);
  PutPString(p + slot_at::ProgramPath, kProgramPathWidth, ProgramPath);
  PutPString(p + slot_at::SendCommand, kCommandWidth, SendCommand);
  PutPString(p + slot_at::RecvCommand, kCommandWidth, RecvCommand);
}

// Touches its own bit alone, because the same byte also holds the UTF-8 callers mode.
void ConfigRecord::SetRedateMsgs(bool on) {
  ConfigFlags = WithBit(ConfigFlags, kRedateMsgs, on);
}

// A stored value beyond kAsk counts as kNo. ConfigFlags itself is not corrected, so the stored
// bits go back to the file unless SetUtf8CallersMode is called.
Utf8Callers ConfigRecord::Utf8CallersMode() const {
  const int value = (ConfigFlags & kUtf8CallersMask) >> kUtf8CallersShift;
  return value <= static_cast<int>(Utf8Callers::kAsk) ? static_cast<Utf8Callers>(value)
                                                      : Utf8Callers::kNo;
}

// The old mode is cleared before the new one is put in. Without that, a change from 1 to 2 would
// leave both bits set and give 3.
void ConfigRecord::SetUtf8CallersMode(Utf8Callers mode) {
  ConfigFlags = static_cast<uint8_t>((ConfigFlags & ~kUtf8CallersMask) |
                                     (static_cast<int>(mode) << kUtf8CallersShift));
}

AreaConfig& ConfigRecord::Area(int n) {
  return Areas[AreaSlot(n)];
}

const AreaConfig& ConfigRecord::Area(int n) const {
  return Areas[AreaSlot(n)];
}

// The order of the rows matters: MakeDefaultConfig gives out the programs by slot index, the first
// four to DSZ, the next five to PCZ and the last to MPT. ProgramPath and Active are not set here.
// Letters occur twice on purpose of the table's layout: Z stands in slots 1 and 5, under different
// programs.
std::array<ProtocolEntry, ConfigRecord::kProtocols> ConfigRecord::DefaultProtocols() {
  struct Row {
    char letter;
    const char* name;
    const char* send;
    const char* recv;
  };
  // With the fixed bound, an extra row does not compile, but a missing one would leave null text
  // pointers, which must not be assigned to a string.
  static constexpr Row kRows[kProtocols] = {
      {'Z', "Zmodem - Fast", "port %1 ha on sz %4", "port %1 ha on restrict rz %4"},
      {'Y', "True - Ymodem", "port %1 ha on sb -k %4", "port %1 ha on restrict rb %4"},
      {'O', "1k Xmodem", "port %1 ha on sx -k %4", "port %1 ha on restrict rx %4"},
      {'X', "Xmodem - Slow", "port %1 ha on sx %4", "port %1 ha on restrict rx %4"},
      {'Z', "PCZ Zmodem - Fast", "%1 %9 f d sz %4", "%1 %9 f d rz %4"},
      {'Y', "PCZ Ymodem", "%1 %9 f d sy %4", "%1 %9 f d ry %4"},
      {'O', "PCZ 1k Xmodem", "%1 %9 f d s1 %4", "%1 %9 f d r1 %4"},
      {'X', "PCZ Xmodem", "%1 %9 f d sx %4", "%1 %9 f d rx %4"},
      {'S', "PCZ Sealink", "%1 %9 f d ss %4", "%1 %9 f d rs %4"},
      {'P', "MPt", "s /%1 /%9 %4", "r /%1 /%9 %4"},
  };
  std::array<ProtocolEntry, kProtocols> slots;
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].ChoiceChar = kRows[i].letter;
    slots[i].Name = kRows[i].name;
    slots[i].SendCommand = kRows[i].send;
    slots[i].RecvCommand = kRows[i].recv;
  }
  return slots;
}

// p must point to kSize bytes. Nothing here can fail: text lengths are limited to their fields and
// odd values are taken as they are, so a caller who wants to hear of them has to run
// ConfigValuesOutOfRange on the bytes.
void ConfigRecord::Decode(const uint8_t* p) {
  BbsId = GetPString(p + config_at::BbsId, 8);
  BbsPhone = GetPString(p + config_at::BbsPhone, 40);
  LockedBaud = GetU16(p + config_at::LockedBaud);
  DirectScreenWrites = GetBool(p + config_at::DirectScreenWrites);
  ForceUserName = GetBool(p + config_at::ForceUserName);
  DefaultArea = GetU16(p + config_at::DefaultArea);
  MaxMsgs = GetU16(p + config_at::MaxMsgs);
  MaxMsgsPerConf = GetU16(p + config_at::MaxMsgsPerConf);
  NewFilesMode = GetChoice(p + config_at::NewFilesMode);
  ScreensMode = GetChoice(p + config_at::ScreensMode);
  BulletinsMode = GetChoice(p + config_at::BulletinsMode);
  MinCrashSecurity = GetU16(p + config_at::MinCrashSecurity);
  MinImmediateSecurity = GetU16(p + config_at::MinImmediateSecurity);
  MyNetCost = GetU16(p + config_at::MyNetCost);
  NormalCost = GetU16(p + config_at::NormalCost);
  InterZoneCost = GetU16(p + config_at::InterZoneCost);
  CrashCost = GetU16(p + config_at::CrashCost);
  ImmediateCost = GetU16(p + config_at::ImmediateCost);
  WelcomeScreen = GetPString(p + config_at::WelcomeScreen, kScreenWidth);
  NewsScreen = GetPString(p + config_at::NewsScreen, kScreenWidth);
  GoodbyeScreen = GetPString(p + config_at::GoodbyeScreen, kScreenWidth);
  for (size_t i = 0; i < Bulletins.size(); ++i) {
    Bulletins[i] = GetPString(p + config_at::Bulletins + i * kScreenSize, kScreenWidth);
  }
  for (size_t i = 0; i < PackerActive.size(); ++i) {
    PackerActive[i] = GetBool(p + config_at::PackerActive + i);
  }
  for (size_t i = 0; i < Areas.size(); ++i) {
    // Each element decodes itself from the start of its own record; the last area, number 200,
    // begins at 204 + 199 * 21 = 4383.
    Areas[i].Decode(p + config_at::Areas + i * AreaConfig::kSize);
  }
  for (size_t i = 0; i < Protocols.size(); ++i) {
    Protocols[i].Decode(p + config_at::Protocols + i * ProtocolEntry::kSize);
  }
  TempPath = GetPString(p + config_at::TempPath, 40);
  AltFileLocking = GetBool(p + config_at::AltFileLocking);
  // Taken as a whole byte, so bits that have no accessor here survive a load and a save.
  ConfigFlags = p[config_at::ConfigFlags];
}

// Mirrors Decode field by field; a field added to one must be added to the other. Together the
// writes cover every byte from 0 to 6106, so callers may pass an uninitialized buffer.
void ConfigRecord::Encode(uint8_t* p) const {
  PutPString(p + config_at::BbsId, 8, BbsId);
  PutPString(p + config_at::BbsPhone, 40, BbsPhone);
  PutU16(p + config_at::LockedBaud, LockedBaud);
  PutBool(p + config_at::DirectScreenWrites, DirectScreenWrites);
  PutBool(p + config_at::ForceUserName, ForceUserName);
  PutU16(p + config_at::DefaultArea, DefaultArea);
  PutU16(p + config_at::MaxMsgs, MaxMsgs);
  PutU16(p + config_at::MaxMsgsPerConf, MaxMsgsPerConf);
  PutChoice(p + config_at::NewFilesMode, NewFilesMode);
  PutChoice(p + config_at::ScreensMode, ScreensMode);
  PutChoice(p + config_at::BulletinsMode, BulletinsMode);
  PutU16(p + config_at::MinCrashSecurity, MinCrashSecurity);
  PutU16(p + config_at::MinImmediateSecurity, MinImmediateSecurity);
  PutU16(p + config_at::MyNetCost, MyNetCost);
  PutU16(p + config_at::NormalCost, NormalCost);
  PutU16(p + config_at::InterZoneCost, InterZoneCost);
  PutU16(p + config_at::CrashCost, CrashCost);
  PutU16(p + config_at::ImmediateCost, ImmediateCost);
  PutPString(p + config_at::WelcomeScreen, kScreenWidth, WelcomeScreen);
  PutPString(p + config_at::NewsScreen, kScreenWidth, NewsScreen);
  PutPString(p + config_at::GoodbyeScreen, kScreenWidth, GoodbyeScreen);
  for (size_t i = 0; i < Bulletins.size(); ++i) {
    PutPString(p + config_at::Bulletins + i * kScreenSize, kScreenWidth, Bulletins[i]);
  }
  for (size_t i = 0; i < PackerActive.size(); ++i) {
    PutBool(p + config_at::PackerActive + i, PackerActive[i]);
  }
  for (size_t i = 0; i < Areas.size(); ++i) {
    Areas[i].Encode(p + config_at::Areas + i * AreaConfig::kSize);
  }
  for (size_t i = 0; i < Protocols.size(); ++i) {
    Protocols[i].Encode(p + config_at::Protocols + i * ProtocolEntry::kSize);
  }
  PutPString(p + config_at::TempPath, 40, TempPath);
  PutBool(p + config_at::AltFileLocking, AltFileLocking);
  p[config_at::ConfigFlags] = ConfigFlags;
}

// Builds the settings for a system without a Config.Jol, switching on the protocols and packers
// whose programs are present. Only ProgramPath, Active and PackerActive are assigned here; the
// slots' command lines must already be in place, since TransferProgramsFound reads them.
ConfigRecord MakeDefaultConfig(Env& env, NoticeSink* notice) {
  ConfigRecord config;
  std::string dsz = FoundProgram(env, notice, {"DSZ.COM", "DSZ.EXE"}, "C:\\UTIL\\DSZ.COM");
  std::string pcz = FoundProgram(env, notice, {"PCZ.EXE"}, "C:\\UTIL\\PCZ.EXE");
  std::string mpt = FoundProgram(env, notice, {"MPT.EXE"}, "C:\\UTIL\\MPT.EXE");
  for (size_t i = 0; i < config.Protocols.size(); ++i) {
    ProtocolEntry& slot = config.Protocols[i];
    bool dsz_slot = i < 4;
    // Slots 0 to 3 get DSZ, 4 to 8 PCZ and 9 MPT, matching the rows of DefaultProtocols.
    slot.ProgramPath = dsz_slot ? dsz : i < 9 ? pcz : mpt;
    // The path may be the fallback, so its existence is tested again. A DSZ slot also needs the
    // programs named in its command lines.
    slot.Active =
        ProgramFileExists(env, slot.ProgramPath) && (!dsz_slot || TransferProgramsFound(env, slot));
  }
  ArchiverTable archivers = BuildArchiverTable(env);
  // Relies on the archive types being consecutive from kArchiveLzh to kArchiveHyp; type t belongs
  // to element t - 1.
  for (int type = kArchiveLzh; type <= kArchiveHyp; ++type) {
    config.PackerActive[static_cast<size_t>(type - 1)] =
        ProgramFileExists(env, archivers.Entry(type).pack.path);
  }
  return config;
}

// Returns the defaults when there is no file yet, and then leaves *out_of_range as it was, so the
// caller should pass an empty list. Both pointers may be null. Any failure to open, read or close
// is fatal.
ConfigRecord LoadConfigFile(Env& env, const std::string& dir, NoticeSink* notice,
                            std::vector<std::string>* out_of_range) {
  // A file the save would refuse to write is refused now, before the sysop edits anything.
  const std::string path = SavePath(env, dir);
  if (!FileExists(env, path)) return MakeDefaultConfig(env, notice);
  std::unique_ptr<File> file;
  // Opened for writing too although it is just read, so a file that cannot be written is refused
  // before anything is edited.
  CheckIo(env.Open(path, OpenMode::kReadWrite, ShareMode::kDenyNone, &file),
          "Error resetting Config.Jol");
  uint8_t bytes[ConfigRecord::kSize];
  // A file shorter than the record is an error, not a record padded with zeros.
  CheckIo(file->ReadExact(bytes, sizeof bytes), "Error reading Config.Jol");
  CheckIo(file->Close(), "Error closing Config.Jol");
  // Checked on the raw bytes, because decoding loses part of the evidence: a yes/no byte of 7 is
  // merely true afterwards, and an overlong text length is cut.
  if (out_of_range != nullptr) *out_of_range = ConfigValuesOutOfRange(bytes);
  ConfigRecord config;
  config.Decode(bytes);
  return config;
}

// The rename is the turning point. A failure before it removes the temporary file and is fatal,
// with the old Config.Jol untouched; a failure after it gives at most a notice, since the new
// record is already in use.
void SaveConfigFile(Env& env, const std::string& dir, const ConfigRecord& config,
                    NoticeSink* notice) {
  // Truncating Config.Jol and writing it would let a door that starts meanwhile read a record
  // cut short. The new record goes into a file of its own beside it, which the rename then puts
  // in Config.Jol's place at once; its name is new for every save, so two editors saving at the
  // same moment never write into the same file. A Config.Jol that is a link to a copy shared by
  // several nodes is saved where it leads, so the link stays and every node sees the save.
  const std::string path = SavePath(env, dir);
  // Asked before the rename, after which the path would exist in any case. On a first save there
  // is no owner or mode to carry over.
  const bool existed = env.FileExists(path);
  // Built from the resolved path, so the temporary file lies in the same directory as the real
  // one, even behind a link. A rename cannot move a file to another file system.
  std::string temp = path + "." + TempSuffix();
  uint8_t bytes[ConfigRecord::kSize];
  config.Encode(bytes);
  std::unique_ptr<File> file;
  // Checked directly and not through fail, which is for the steps after the temporary file has
  // been created.
  CheckIo(env.Create(temp, &file), "Error ReWriting Config.Jol");
  // Called with a failed status only, so CheckIo ends the save here. The temporary file has to be
  // removed first, as nothing after CheckIo would run.
  auto fail = [&](const Status& s, const char* text) {
    IgnoreStatus(env.RemoveFile(temp), "the save has failed already; that is what is reported");
    CheckIo(s, text);
  };
  Status s = file->Write(bytes, sizeof bytes);
  // On the disk before the rename: a crash of the machine must leave the old record or the
  // new one, never a Config.Jol that is empty.
  if (s.ok()) s = file->Sync();
  if (!s.ok()) {
    IgnoreStatus(file->Close(), "the write failed; that failure is the one reported");
    fail(s, "Error Writing Config.Jol");
  }
  // The result counts even after a good write, because some file systems report a failed write
  // only on closing.
  s = file->Close();
  if (!s.ok()) fail(s, "Error closing Config.Jol");
  // The sysop's choice of who may read and change the file stays with it.
  if (existed) {
    // Done before the rename, so that the new record never stands under the name Config.Jol with
    // the wrong owner or mode.
    s = env.CopyOwnerAndMode(path, temp);
    if (!s.ok()) fail(s, "Error ReWriting Config.Jol");
  }
  s = env.RenameFile(temp, path);
  if (!s.ok()) fail(s, "Error ReWriting Config.Jol");
  // Renamed, the new record is Config.Jol, which every door now reads: only a crash of the
  // machine before its directory reaches the disk could bring back the old one. That is told,
  // not reported as a save that failed.
  std::string target_dir;
  std::string target_name;
  // The directory to sync is the one the rename took place in. When Config.Jol is a link, that is
  // not the dir passed in.
  SplitLast(path, &target_dir, &target_name);
  s = env.SyncDirectory(target_dir);
  // Without a notice sink this failure passes silently, and the save still counts as done.
  if (!s.ok() && notice != nullptr) {
    notice->LocalNotice(CodeText(s,
                                 "Config.Jol is saved, but its directory did not reach the "
                                 "disk: a crash of the machine may yet bring back the old one"));
  }
}

// The door's way in differs from the editor's: a missing file is fatal instead of giving defaults,
// the open is retried according to host.retry, and values out of range are not reported.
ConfigRecord LoadDoorConfig(Host& host, const std::string& dir) {
  if (dir.empty()) FatalError("Unable to find Config.Jol");
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, AddBackslash(dir) + kFileName, OpenMode::kReadWrite,
                     ShareMode::kDenyNone, host.retry, &file)) {
    FatalError("Unable to reset Config.Jol");
  }
  uint8_t bytes[ConfigRecord::kSize];
  // As in the editor's load, a short file is fatal, so the door does not run on a record that was
  // read in part.
  CheckIo(file->ReadExact(bytes, sizeof bytes), "Error reading Config.Jol");
  CheckIo(file->Close(), "Error closing Config.Jol");
  ConfigRecord config;
  config.Decode(bytes);
  return config;
}

// Letter case is ignored and inactive slots do not count. Since a letter can belong to two slots,
// 'z' is valid as soon as either the DSZ or the PCZ slot for Z is active.
bool ProtocolChoiceValid(const ConfigRecord& config, char c) {
  char wanted = UpperChar(c);
  for (const ProtocolEntry& slot : config.Protocols) {
    if (slot.Active && UpperChar(slot.ChoiceChar) == wanted) return true;
  }
  return false;
}

bool PackerChoiceValid(const ConfigRecord& config, char c) {
  int type = ArchiveTypeOfLetter(c);
  // D is never a caller's choice: the door cannot pack DWC.
  if (type == kArchiveUnknown || type == kArchiveDwc) return false;
  // Types count from 1, so the element is one less, as in MakeDefaultConfig.
  return config.PackerActive[static_cast<size_t>(type - 1)];
}

}  // namespace jolto
