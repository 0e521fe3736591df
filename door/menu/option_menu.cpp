// The option menu and its questions.
#include "door/menu/option_menu.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "door/io/prompts.h"
#include "door/io/text_display.h"

namespace jolto {

namespace {

constexpr std::string_view kMenuKeys = "NSBLCPAFOYQDTZVEHU";
constexpr uint32_t kAnswerPauseMs = 500;

// The packers a caller may choose, in the order offered, with their PackerActive entries
// (archive type). DWC (type 5) is never offered: the door cannot pack with it.
struct PackerOffer {
  char Letter;
  std::string_view Name;
  // Counted from 1, while PackerActive is indexed from 0: ZIP, type 2, is looked up at index 1.
  int ArchiveType;
};
// The types jump from 4 to 6, so a packer's position in this table can't stand in for its type.
constexpr PackerOffer kPackerOffers[] = {{'L', "LZH", 1}, {'Z', "ZIP", 2}, {'A', "ARC", 3},
                                         {'O', "ZOO", 4}, {'J', "ARJ", 6}, {'H', "HYP", 7}};

// The title of a list of choices, on a fresh screen.
void ChoiceTitle(CallerIo& io, std::string_view title) {
  io.SetLineCount(0);
  NewPage(io);
  io.SendNewLine();
  io.SetColor(15);
  io.SendLine(title);
  io.SendNewLine();
}

// The end of a list question: the answer stays on the screen a moment.
void ChoiceDone(CallerIo& io) {
  io.SetColor(15);
  io.SendNewLine();
  io.PauseMs(kAnswerPauseMs);
}

// The answer set holds the keys as WaitHotKey returns them, upper-cased; a CR is Enter.
bool IsChoice(uint8_t key) {
  // Zero means that no key came. Both it and Enter must leave the record alone, or a 0 or CR would
  // be stored as the caller's letter.
  return key != 0 && key != '\r';
}

// For settings reached only through a getter and a setter: AskYesNo needs a bool to write to, so
// the value goes through a local copy. The setter runs even when the answer changes nothing.
void AskUserFlag(CallerIo& io, std::string_view question, UserRecord& user,
                 bool (UserRecord::*get)() const, void (UserRecord::*set)(bool)) {
  bool value = (user.*get)();
  AskYesNo(io, question, &value, ChoiceMode::kAsk);
  (user.*set)(value);
}

// The caller's choice, where the sysop leaves it to him; it takes effect at once.
void AskUtf8(CallerIo& io, const ConfigRecord& config, UserRecord& user) {
  const Utf8Callers mode = config.Utf8CallersMode();
  bool utf8 = io.Utf8();
  AskYesNo(io, "Send UTF-8 Characters (for a Unicode terminal)", &utf8,
           mode == Utf8Callers::kAsk   ? ChoiceMode::kAsk
           : mode == Utf8Callers::kYes ? ChoiceMode::kYes
                                       : ChoiceMode::kNo);
  if (mode != Utf8Callers::kAsk) return;
  user.SetUtf8(utf8);
  io.SetUtf8(utf8);
}

// An option of the caller's that the sysop may not allow: without it the caller is told so and
// his choice stays as it was.
void AskAllowedUserFlag(CallerIo& io, std::string_view question, bool allowed, UserRecord& user,
                        bool (UserRecord::*get)() const, void (UserRecord::*set)(bool)) {
  bool value = (user.*get)();
  AskYesNo(io, question, &value, allowed ? ChoiceMode::kAsk : ChoiceMode::kNo);
  (user.*set)(value);
}

// The field is both the value offered and the place for the answer, so the confirmation shows what
// is stored. With a limit of 200 and the answer 3, the field becomes 3 and the line ends in that
// number.
void AskMaximum(CallerIo& io, std::string_view question, std::string_view confirmation,
                uint16_t limit, uint16_t* field) {
  NewPage(io);
  io.SendNewLine();
  io.SetColor(15);
  // The answer lies within 0..limit, or is the value as it was.
  *field = static_cast<uint16_t>(AskNumber(io, question, 0, limit, *field));
  io.SendNewLine();
  io.SendLine(std::string(confirmation) + NumberText(*field));
  io.SendNewLine();
  io.PauseMs(kAnswerPauseMs);
}

// The active slots are gone through twice: first to offer their letters, then to find the name for
// the letter on record. The second pass also serves Enter, which shows the protocol chosen
// earlier.
void SelectProtocol(CallerIo& io, const ConfigRecord& config, UserRecord& user) {
  ChoiceTitle(io, "Transfer Protocol Selection");
  // Letters are offered as the caller types them; the download finds its slot by the letter in
  // upper case too.
  std::string answers = "\r";
  bool any = false;
  for (const ProtocolEntry& slot : config.Protocols) {
    if (!slot.Active) continue;
    ShowChoice(io, slot.ChoiceChar, " " + slot.Name);
    io.SendNewLine();
    // WaitHotKey returns upper case, so a slot with the letter "z" has to be listed as "Z" to be
    // matched.
    answers += UpperChar(slot.ChoiceChar);
    any = true;
  }
  io.SetColor(15);
  io.SendNewLine();
  if (!any) {
    io.SendLine("No Transfer Protocols Available");
    // Without an active slot there is nothing to answer, so no key is awaited and ProtocolChar
    // stays as it was.
    io.PauseMs(kAnswerPauseMs);
  } else {
    io.SendStr("Enter Transfer Protocol Choice: ");
    const uint8_t key = WaitHotKey(io, answers);
    if (IsChoice(key)) user.ProtocolChar = static_cast<char>(key);
    for (const ProtocolEntry& slot : config.Protocols) {
      // Both sides are raised to upper case, since the configured letter may be in lower case. The
      // first match ends the search, so slots sharing a letter show one name.
      if (slot.Active && UpperChar(slot.ChoiceChar) == UpperChar(user.ProtocolChar)) {
        io.SendStr(slot.Name);
        break;
      }
    }
  }
  io.SendNewLine();
  ChoiceDone(io);
}

void SelectPacker(CallerIo& io, const ConfigRecord& config, UserRecord& user) {
  ChoiceTitle(io, "Archive Packer Selection");
  std::string answers = "\r";
  for (const PackerOffer& offer : kPackerOffers) {
    // An inactive packer is neither shown nor added to the answers, so its letter can't be chosen.
    if (!config.PackerActive[static_cast<size_t>(offer.ArchiveType - 1)]) continue;
    ShowChoice(io, offer.Letter, " " + std::string(offer.Name));
    io.SendNewLine();
    answers += offer.Letter;
  }
  io.SetColor(15);
  io.SendNewLine();
  io.SendStr("Enter Archive Packer Choice: ");
  // With no packer active Enter is the only answer.
  const uint8_t key = WaitHotKey(io, answers);
  if (IsChoice(key)) user.PackerChar = static_cast<char>(key);
  // Looks up the letter on record, not the key, so after Enter the packer kept is named. The
  // letters in the table differ, so at most one name is sent.
  for (const PackerOffer& offer : kPackerOffers) {
    if (offer.Letter == user.PackerChar) io.SendStr(offer.Name);
  }
  io.SendNewLine();
  ChoiceDone(io);
}

void SelectMailType(CallerIo& io, UserRecord& user) {
  ChoiceTitle(io, "Mail Packet Choices");
  ShowChoice(io, 'Q', " QWK");
  io.SendNewLine();
  ShowChoice(io, 'T', " Text");
  io.SendNewLine();
  ShowChoice(io, 'B', " Blue Wave");
  io.SendNewLine();
  io.SetColor(15);
  io.SendNewLine();
  io.SendStr("Enter Mail Packet Type Choice: ");
  const uint8_t key = WaitHotKey(io, "QTB\r");
  if (key == 'Q') user.MailType = UserRecord::kMailQwk;
  if (key == 'T') user.MailType = UserRecord::kMailText;
  if (key == 'B') user.MailType = UserRecord::kMailBlueWave;
  // A type the door builds nothing for is named by nothing here.
  if (user.MailType >= UserRecord::kMailQwk && user.MailType <= UserRecord::kMailBlueWave) {
    io.SendStr(MailTypeName(user.MailType));
  }
  io.SendNewLine();
  ChoiceDone(io);
}

// What the sysop decides overrides the caller's choice, and the limits may have been lowered
// since the caller chose; the record keeps what is shown.
void AlignWithConfig(const ConfigRecord& config, UserRecord& user) {
  // kAsk matches neither test and leaves the caller's own choice standing.
  const auto align = [](ChoiceMode mode, bool* wanted) {
    if (mode == ChoiceMode::kYes) *wanted = true;
    if (mode == ChoiceMode::kNo) *wanted = false;
  };
  align(config.NewFilesMode, &user.WantNewFiles);
  align(config.ScreensMode, &user.WantScreens);
  align(config.BulletinsMode, &user.WantBulletins);
  // Only ever lowers the value: 500 under a limit of 200 becomes 200, while 100 stays 100. Raising
  // the limit later doesn't bring the 500 back.
  user.MaxMsgs = std::min(user.MaxMsgs, config.MaxMsgs);
  user.MaxMsgsPerConf = std::min(user.MaxMsgsPerConf, config.MaxMsgsPerConf);
}

void DisplaySettings(CallerIo& io, const ConfigRecord& config, UserRecord& user) {
  io.SetLineCount(0);
  NewPage(io);
  io.SendNewLine();
  AlignWithConfig(config, user);
  ShowSetting(io, "Name: ", user.UserName);
  ShowSetting(io, "List New Files: ", YesNoText(user.WantNewFiles));
  ShowSetting(io, "Welcome/News/Bye Screens: ", YesNoText(user.WantScreens));
  ShowSetting(io, "Bulletins: ", YesNoText(user.WantBulletins));
  ShowSetting(io, "Maximum Messages: ", NumberText(user.MaxMsgs));
  ShowSetting(io, "Maximum Messages Per Conference: ", NumberText(user.MaxMsgsPerConf));
  ShowSetting(io, "Transfer Protocol: ", std::string(1, user.ProtocolChar));
  ShowSetting(io, "Archive Packer: ", std::string(1, user.PackerChar));
  ShowSetting(io, "Flag Messages as Read: ", YesNoText(user.FlagMailAsRead));
  ShowSetting(io, "Send Messages From You: ", YesNoText(user.RecvOwnMsgs));
  ShowSetting(io, "Scan All Message Areas for Your Messages: ", YesNoText(user.ScanAllAreas()));
  ShowSetting(io,
              "Send Packets Even When No Msgs Are Available: ", YesNoText(user.RecvEmptyPackets()));
  ShowSetting(io, "Ask Before Sending Packets: ", YesNoText(user.AskBeforeSending()));
  ShowSetting(io, "Mail Packet Type: ", MailTypeName(user.MailType));
  // What the packets get: the caller's choice counts only where the sysop allows it.
  ShowSetting(io, "Extended QWK (QWKE) Packets: ", YesNoText(QwkeActive(config, user)));
  ShowSetting(
      io, "Full Headers (HEADERS.DAT) in QWK Packets: ", YesNoText(HeadersDatActive(config, user)));
  // What this call does, as the sysop's setting, the caller's choice or his terminal made it.
  ShowSetting(io, "UTF-8 Characters: ", YesNoText(io.Utf8()));
  io.SendNewLine();
  io.SetColor(15);
  PressEnter(io);
}

}  // namespace

void OptionMenu(Host& host, CallerIo& io, const std::string& display_dir,
                const ConfigRecord& config, UserRecord& user) {
  bool quit = false;
  while (!quit && io.State().OnlineFlag) {
    const ShownScreen shown = ShowScreen(host, io, display_dir, "JOL-CFG", kMenuKeys);
    if (!shown.found) io.SendStr("Press \"Q\": Jol-Cfg screen not found");
    io.SendNewLine();
    uint8_t key = shown.key;
    if (key == 0) key = WaitHotKey(io, std::string(kMenuKeys) + "\r");
    switch (key) {
      case 'N':
        AskYesNo(io, "Include New Files List", &user.WantNewFiles, config.NewFilesMode);
        break;
      case 'S':
        AskYesNo(io, "Include Welcome/News/Bye Screens", &user.WantScreens, config.ScreensMode);
        break;
      case 'B':
        AskYesNo(io, "Include Bulletins", &user.WantBulletins, config.BulletinsMode);
        break;
      case 'L':
        AskMaximum(io, "Maximum msgs per packet", "Maximum Msgs ", config.MaxMsgs, &user.MaxMsgs);
        break;
      case 'C':
        AskMaximum(io, "Maximum msgs per conference", "Maximum Msgs Per Conf ",
                   config.MaxMsgsPerConf, &user.MaxMsgsPerConf);
        break;
      case 'P':
        SelectProtocol(io, config, user);
        break;
      case 'A':
        SelectPacker(io, config, user);
        break;
      case 'F':
        AskYesNo(io, "Flag Messages as read", &user.FlagMailAsRead, ChoiceMode::kAsk);
        break;
      case 'O':
        AskYesNo(io, "Receive Messages from You", &user.RecvOwnMsgs, ChoiceMode::kAsk);
        break;
      case 'Y':
        AskUserFlag(io, "Scan All Msg Areas for Your Messages", user, &UserRecord::ScanAllAreas,
                    &UserRecord::SetScanAllAreas);
        break;
      case 'Q':
        quit = true;
        break;
      case 'D':
        DisplaySettings(io, config, user);
        break;
      case 'T':
        SelectMailType(io, user);
        break;
      case 'Z':
        AskUserFlag(io, "Receive Empty Pkts When No Msgs Are Available", user,
                    &UserRecord::RecvEmptyPackets, &UserRecord::SetRecvEmptyPackets);
        break;
      case 'V':
        AskUserFlag(io, "Ask If You Want Packet Before Sending", user,
                    &UserRecord::AskBeforeSending, &UserRecord::SetAskBeforeSending);
        break;
      case 'E':
        AskAllowedUserFlag(io, "Extended QWK (QWKE) packets", config.QwkePackets(), user,
                           &UserRecord::QwkePackets, &UserRecord::SetQwkePackets);
        break;
      case 'H':
        AskAllowedUserFlag(io, "Full headers (HEADERS.DAT) in QWK packets", config.HeadersDat(),
                           user, &UserRecord::HeadersDat, &UserRecord::SetHeadersDat);
        break;
      case 'U':
        AskUtf8(io, config, user);
        break;
      default:  // Enter, or off line: the menu again
        break;
    }
  }
}

// Passes the run's own record by reference, so a packet built later in the same run follows the
// new settings.
void OptionMenu(DoorRun& run) {
  OptionMenu(run.host, run.io, run.bbs.Config.DisplayFileDir, run.config, run.user);
}

void RequestHelpFile(DoorRun& run) {
  CallerIo& io = run.io;
  NewPage(io);
  io.SendNewLine();
  io.SetColor(15);
  // Only marks the request; no file is sent from here. The flag belongs to the run's state, not to
  // the user record, and is set before the wait for Enter, so it doesn't depend on that answer.
  run.state.SendHelpFile = true;
  io.SendLine("You have selected to receive help/instructions for Jolto");
  io.SendNewLine();
  io.SendLine("This information will be included in your QWK mail packet");
  io.SendLine("as Bulletin 42 (the answers).");
  io.SendNewLine();
  io.SendLine("Note that this option will automatically be reset to off");
  io.SendLine("for your next use of the Jolto Mail Door");
  io.SendNewLine();
  PressEnter(io);
}

}  // namespace jolto
