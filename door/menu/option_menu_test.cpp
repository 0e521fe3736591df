// The option menu with a caller on a pseudo-terminal: every key, its question and what the
// answer leaves in the caller's record.
#include "door/menu/option_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "door/menu/menu_test_fixture.h"

namespace jolto::testing {
namespace {

// Without JOL-CFG the menu says so and waits for its key after this line.
constexpr std::string_view kMenuLine = "Press \"Q\": Jol-Cfg screen not found\r\n";

std::array<uint8_t, UserRecord::kSize> Bytes(const UserRecord& user) {
  std::array<uint8_t, UserRecord::kSize> bytes{};
  user.Encode(bytes.data());
  return bytes;
}

class OptionMenuTest : public MenuFixture {
 protected:
  OptionMenuTest() {
    user.UserName = "Jane Doe";
    user.MaxMsgs = 100;
    user.MaxMsgsPerConf = 50;
  }

  // The menu, up to its first key prompt.
  void StartMenu() {
    StartDoor([this] { OptionMenu(host, io, display.path(), config, user); });
    EXPECT_TRUE(Take(kMenuLine).ends_with(kMenuLine));
  }
  // A key at the menu's prompt.
  void Key(char key) { caller.Send(std::string(1, key)); }
  // What came until the menu is back at its prompt: the answer is done with by then.
  std::string Done() { return Take(kMenuLine); }
  void QuitMenu() {
    Key('Q');
    AwaitDoor();
  }

  ConfigRecord config;
  UserRecord user;
};

TEST_F(OptionMenuTest, WithoutItsScreenTheMenuSaysSoAndTakesItsKeysAlone) {
  const UserRecord before = user;
  StartMenu();
  // Keys outside the menu do nothing; Enter shows the menu again.
  caller.Send("\x01\xffxk9\r");
  EXPECT_EQ(Done(), kMenuLine);
  Key('q');
  AwaitDoor();
  EXPECT_EQ(Bytes(user), Bytes(before));
}

TEST_F(OptionMenuTest, TheScreenIsShownAndAMenuKeyTypedDuringItIsTheChoice) {
  WriteText(display.File("JOL-CFG.ASC"), "Plain menu\r\n");
  WriteText(display.File("JOL-CFG.ANS"), "\x1b[1mAnsi menu\r\n");
  StartDoor([this] { OptionMenu(host, io, display.path(), config, user); });
  EXPECT_EQ(Answer("Plain menu\r\n\r\n", "Q"), "Plain menu\r\n\r\n");
  AwaitDoor();

  SetTerminal([](CallerTerminal& t) { t.Ansi = true; });
  // The sysop types Q at the local keyboard before the first block goes out: the menu ends at
  // once, and none of its screen is sent.
  console.PushKey({'Q', 0});
  OptionMenu(host, io, display.path(), config, user);
  EXPECT_EQ(Take("\r\n"), "\r\n");
  // A key outside the hot keys (compared as typed) is thrown away and the screen goes on.
  console.PushKey({'q', 0});
  StartDoor([this] { OptionMenu(host, io, display.path(), config, user); });
  EXPECT_EQ(Answer("Ansi menu\r\n\r\n", "Q"), "\x1b[1mAnsi menu\r\n\r\n");
  AwaitDoor();
  EXPECT_TRUE(notices.notices.empty());
}

TEST_F(OptionMenuTest, EachYesNoKeyAsksItsQuestionAndSetsOnlyItsOwnValue) {
  using Get = bool (*)(const UserRecord&);
  struct Case {
    char key;
    const char* question;
    Get get;
  } cases[] = {
      {'N', "Include New Files List", [](const UserRecord& u) { return u.WantNewFiles; }},
      {'S', "Include Welcome/News/Bye Screens", [](const UserRecord& u) { return u.WantScreens; }},
      {'B', "Include Bulletins", [](const UserRecord& u) { return u.WantBulletins; }},
      {'F', "Flag Messages as read", [](const UserRecord& u) { return u.FlagMailAsRead; }},
      {'O', "Receive Messages from You", [](const UserRecord& u) { return u.RecvOwnMsgs; }},
      {'Y', "Scan All Msg Areas for Your Messages",
       [](const UserRecord& u) { return u.ScanAllAreas(); }},
      {'Z', "Receive Empty Pkts When No Msgs Are Available",
       [](const UserRecord& u) { return u.RecvEmptyPackets(); }},
      {'V', "Ask If You Want Packet Before Sending",
       [](const UserRecord& u) { return u.AskBeforeSending(); }},
  };
  // Bits the flag options must leave alone.
  user.UserFlags = 0xA8;
  const UserRecord before = user;
  StartMenu();
  for (const Case& c : cases) {
    const std::string off = std::string(c.question) + " (Yes/No/Enter=No): ";
    const std::string on = std::string(c.question) + " (Yes/No/Enter=Yes): ";
    Key(static_cast<char>(c.key + 'a' - 'A'));  // the key in lower case
    EXPECT_EQ(Answer(off, "y"), "\r\n\r\n\r\n" + off) << c.key;
    EXPECT_EQ(Done(), "Yes\r\n\r\n" + std::string(kMenuLine));
    EXPECT_TRUE(c.get(user)) << c.key;
    // Enter keeps it; N turns it off again.
    Key(c.key);
    Answer(on, "\r");
    EXPECT_EQ(Done(), "Yes\r\n\r\n" + std::string(kMenuLine));
    EXPECT_TRUE(c.get(user)) << c.key;
    Key(c.key);
    Answer(on, "n");
    EXPECT_EQ(Done(), "No\r\n\r\n" + std::string(kMenuLine));
    EXPECT_FALSE(c.get(user)) << c.key;
  }
  QuitMenu();
  EXPECT_EQ(Bytes(user), Bytes(before));
}

TEST_F(OptionMenuTest, TheSysopsYesOrNoIsNotTheCallersToChange) {
  config.NewFilesMode = ChoiceMode::kYes;
  config.ScreensMode = ChoiceMode::kNo;
  config.BulletinsMode = ChoiceMode::kNo;
  user.WantNewFiles = false;
  user.WantScreens = true;
  user.WantBulletins = false;
  const UserRecord before = user;
  StartMenu();
  for (char key : {'N', 'S', 'B'}) {
    // No question: the menu comes straight back.
    Key(key);
    EXPECT_EQ(Done(), "\r\n\r\n\r\nSysop does not allow changing this option\r\n\r\n" +
                          std::string(kMenuLine))
        << key;
  }
  QuitMenu();
  EXPECT_EQ(Bytes(user), Bytes(before));
}

TEST_F(OptionMenuTest, PacketExtensionsAreTheCallersChoiceWhereTheSysopAllowsThem) {
  const struct {
    char key;
    const char* question;
    const char* shown;
    uint8_t sysop_bit;
    uint8_t user_bit;
  } cases[] = {
      {'E', "Extended QWK (QWKE) packets",
       "Extended QWK (QWKE) Packets: ", ConfigRecord::kQwkePackets, UserRecord::kQwkePackets},
      {'H', "Full headers (HEADERS.DAT) in QWK packets",
       "Full Headers (HEADERS.DAT) in QWK Packets: ", ConfigRecord::kHeadersDat,
       UserRecord::kHeadersDat},
  };
  const auto settings = [&] {
    Key('D');
    std::string shown_settings = Answer("Press Enter to Continue", "\r");
    Done();
    return shown_settings;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string off = std::string(c.question) + " (Yes/No/Enter=No): ";
    const uint8_t others = static_cast<uint8_t>(~c.user_bit);  // which the answer leaves alone
    config.ConfigFlags = static_cast<uint8_t>(~c.sysop_bit);
    user.UserFlags = others;
    StartMenu();
    Key(c.key);
    EXPECT_EQ(Done(), "\r\n\r\n\r\nSysop does not allow changing this option\r\n\r\n" +
                          std::string(kMenuLine));
    EXPECT_EQ(user.UserFlags, others);
    QuitMenu();

    config.ConfigFlags = c.sysop_bit;
    StartMenu();
    EXPECT_NE(settings().find(std::string(c.shown) + "No\r\n"), std::string::npos);
    Key(static_cast<char>(c.key + 'a' - 'A'));
    EXPECT_EQ(Answer(off, "y"), "\r\n\r\n\r\n" + off);
    EXPECT_EQ(Done(), "Yes\r\n\r\n" + std::string(kMenuLine));
    EXPECT_EQ(user.UserFlags, 0xFF);
    EXPECT_NE(settings().find(std::string(c.shown) + "Yes\r\n"), std::string::npos);
    QuitMenu();

    // The sysop takes it back: the caller's choice stays in his record, but his packets go
    // without it again, and the display says so.
    config.ConfigFlags = 0;
    StartMenu();
    EXPECT_NE(settings().find(std::string(c.shown) + "No\r\n"), std::string::npos);
    QuitMenu();
    EXPECT_EQ(user.UserFlags, 0xFF);
  }
}

// U: where the sysop lets callers choose, the caller's answer takes effect at once and stays in
// his record; where the sysop decides, it is his decision the settings show.
TEST_F(OptionMenuTest, Utf8IsTheCallersChoiceOnlyWhereTheSysopLeavesItToHim) {
  const std::string off = "Send UTF-8 Characters (for a Unicode terminal) (Yes/No/Enter=No): ";
  const std::string refused =
      "\r\n\r\n\r\nSysop does not allow changing this option\r\n\r\n" + std::string(kMenuLine);
  const auto shown = [&] {
    Key('D');
    const std::string settings = Answer("Press Enter to Continue", "\r");
    Done();
    const size_t at = settings.find("UTF-8 Characters: ");
    return at == std::string::npos ? std::string() : settings.substr(at + 18, 3);
  };
  user.UserFlags = 0xDF;  // every other bit, which the answer must leave alone
  const struct {
    Utf8Callers mode;
    bool call;  // what the call does, as start-up decided
    const char* shown;
  } sysop_decides[] = {{Utf8Callers::kNo, false, "No\r"}, {Utf8Callers::kYes, true, "Yes"}};
  for (const auto& c : sysop_decides) {
    config.SetUtf8CallersMode(c.mode);
    io.SetUtf8(c.call);
    StartMenu();
    Key('U');
    EXPECT_EQ(Done(), refused);
    EXPECT_EQ(shown(), c.shown);
    QuitMenu();
    EXPECT_EQ(user.UserFlags, 0xDF);
    EXPECT_EQ(io.Utf8(), c.call);
  }

  config.SetUtf8CallersMode(Utf8Callers::kAsk);
  io.SetUtf8(false);
  StartMenu();
  Key('u');
  EXPECT_EQ(Answer(off, "y"), "\r\n\r\n\r\n" + off);
  EXPECT_EQ(Done(), "Yes\r\n\r\n" + std::string(kMenuLine));
  EXPECT_EQ(user.UserFlags, 0xFF);
  EXPECT_TRUE(io.Utf8()) << "at once";
  EXPECT_EQ(shown(), "Yes");
  Key('U');
  Answer("(Yes/No/Enter=Yes): ", "n");
  EXPECT_EQ(Done(), "No\r\n\r\n" + std::string(kMenuLine));
  QuitMenu();
  EXPECT_EQ(user.UserFlags, 0xDF);
  EXPECT_FALSE(io.Utf8());
}

TEST_F(OptionMenuTest, TheMaximumsAreAskedWithinTheSysopsLimitsAndEnterKeepsThem) {
  config.MaxMsgs = 2000;
  config.MaxMsgsPerConf = 200;
  struct Case {
    char key;
    const char* question;
    const char* confirmation;
    const char* too_many;
    const char* limit;
    uint16_t UserRecord::*field;
  } cases[] = {
      {'L', "Maximum msgs per packet", "Maximum Msgs ", "2001", "2000", &UserRecord::MaxMsgs},
      {'C', "Maximum msgs per conference", "Maximum Msgs Per Conf ", "201", "200",
       &UserRecord::MaxMsgsPerConf},
  };
  StartMenu();
  for (const Case& c : cases) {
    const std::string was = std::to_string(user.*c.field);
    const std::string q = std::string(c.question) + " (Enter) = " + was + " ? ";
    const std::string too_many = c.too_many;
    Key(c.key);
    EXPECT_EQ(Answer(q, "abc\r"), "\r\n\r\n\r\n" + q);
    EXPECT_EQ(Answer(q, too_many + "\r"), "abc\r\nInvalid numeric value\r\n\r\n" + q);
    EXPECT_EQ(Answer(q, "\r"),
              too_many + "\r\nMust be less or equal to " + c.limit + "\r\n\r\n" + q);
    EXPECT_EQ(Done(),
              "\r\n\r\n" + std::string(c.confirmation) + was + "\r\n\r\n" + std::string(kMenuLine))
        << "Enter keeps the value";
    EXPECT_EQ(std::to_string(user.*c.field), was);

    Key(c.key);
    Answer(q, "0\r");
    EXPECT_EQ(Done(),
              "0\r\n\r\n" + std::string(c.confirmation) + "0\r\n\r\n" + std::string(kMenuLine));
    EXPECT_EQ(user.*c.field, 0) << c.key;

    Key(c.key);
    Answer("? ", std::string(c.limit) + "\r");
    Done();
    EXPECT_EQ(std::to_string(user.*c.field), c.limit);
  }
  QuitMenu();
}

TEST_F(OptionMenuTest, TheProtocolListShowsTheActiveSlotsOnly) {
  config.Protocols[1].Active = true;  // Y True - Ymodem
  config.Protocols[4].Active = true;  // Z PCZ Zmodem - Fast
  config.Protocols[9].Active = true;  // P MPt
  const std::string list =
      "\r\n\r\n\r\nTransfer Protocol Selection\r\n\r\n"
      "(Y) True - Ymodem\r\n(Z) PCZ Zmodem - Fast\r\n(P) MPt\r\n\r\n"
      "Enter Transfer Protocol Choice: ";
  const std::string menu(kMenuLine);
  StartMenu();
  Key('P');
  // Letters of inactive slots (X, S) and keys outside the list are not answers.
  EXPECT_EQ(Answer(list,
                   "xs\x01\xff"
                   "z"),
            list);
  EXPECT_EQ(Done(), "PCZ Zmodem - Fast\r\n\r\n" + menu);
  EXPECT_EQ(user.ProtocolChar, 'Z');

  Key('P');
  Answer(list, "\r");
  EXPECT_EQ(Done(), "PCZ Zmodem - Fast\r\n\r\n" + menu) << "Enter keeps the protocol";
  EXPECT_EQ(user.ProtocolChar, 'Z');

  // A blank protocol has no name to show.
  user.ProtocolChar = ' ';
  Key('P');
  Answer(list, "\r");
  EXPECT_EQ(Done(), "\r\n\r\n" + menu);
  EXPECT_EQ(user.ProtocolChar, ' ');
  QuitMenu();

  // Nothing active: no question at all.
  for (ProtocolEntry& slot : config.Protocols) slot.Active = false;
  StartMenu();
  Key('P');
  EXPECT_EQ(Done(),
            "\r\n\r\n\r\nTransfer Protocol Selection\r\n\r\n\r\n"
            "No Transfer Protocols Available\r\n\r\n\r\n" +
                menu);
  QuitMenu();
  EXPECT_EQ(user.ProtocolChar, ' ');
}

TEST_F(OptionMenuTest, AProtocolLetterStoredInLowerCaseIsChosenInUpperCase) {
  config.Protocols[0].Active = true;
  config.Protocols[0].ChoiceChar = 'z';
  StartMenu();
  Key('P');
  Answer("Choice: ", "z");
  EXPECT_EQ(Done(), "Zmodem - Fast\r\n\r\n" + std::string(kMenuLine));
  QuitMenu();
  EXPECT_EQ(user.ProtocolChar, 'Z');
  EXPECT_TRUE(ProtocolChoiceValid(config, user.ProtocolChar));
}

TEST_F(OptionMenuTest, ThePackerListOffersTheActivePackersButNeverDwc) {
  config.PackerActive[1] = true;  // ZIP
  config.PackerActive[4] = true;  // DWC
  config.PackerActive[5] = true;  // ARJ
  user.PackerChar = 'L';          // no longer active
  const std::string list =
      "\r\n\r\n\r\nArchive Packer Selection\r\n\r\n(Z) ZIP\r\n(J) ARJ\r\n\r\n"
      "Enter Archive Packer Choice: ";
  const std::string menu(kMenuLine);
  StartMenu();
  Key('A');
  Answer(list, "\r");
  EXPECT_EQ(Done(), "LZH\r\n\r\n" + menu) << "Enter keeps even a packer no longer active";
  EXPECT_EQ(user.PackerChar, 'L');
  Key('A');
  EXPECT_EQ(Answer(list,
                   "dlaoh\x01\xff"
                   "j"),
            list);
  EXPECT_EQ(Done(), "ARJ\r\n\r\n" + menu);
  EXPECT_EQ(user.PackerChar, 'J');
  QuitMenu();

  // None active: Enter is the only answer, and there is no message.
  config.PackerActive.fill(false);
  user.PackerChar = ' ';
  StartMenu();
  Key('A');
  EXPECT_EQ(Answer("Choice: ", "zj\r"),
            "\r\n\r\n\r\nArchive Packer Selection\r\n\r\n\r\nEnter Archive Packer Choice: ");
  EXPECT_EQ(Done(), "\r\n\r\n" + menu);
  QuitMenu();
  EXPECT_EQ(user.PackerChar, ' ');
}

TEST_F(OptionMenuTest, TheMailTypeIsQwkTextOrBlueWave) {
  struct Case {
    uint8_t was;
    const char* typed;
    uint8_t want;
    const char* shown;
  } cases[] = {
      {1, "xt", 2, "Text"},     {2, "q", 1, "QWK"},        {2, "\r", 2, "Text"},
      {1, "b", 3, "Blue Wave"}, {3, "\r", 3, "Blue Wave"}, {9, "\r", 9, ""},
  };
  const std::string question =
      "\r\n\r\n\r\nMail Packet Choices\r\n\r\n(Q) QWK\r\n(T) Text\r\n(B) Blue Wave\r\n\r\n"
      "Enter Mail Packet Type Choice: ";
  StartMenu();
  for (const Case& c : cases) {
    user.MailType = c.was;
    Key('T');
    EXPECT_EQ(Answer(question, c.typed), question);
    EXPECT_EQ(Done(), std::string(c.shown) + "\r\n\r\n" + std::string(kMenuLine)) << c.typed;
    EXPECT_EQ(user.MailType, c.want) << c.typed;
  }
  QuitMenu();
}

TEST_F(OptionMenuTest, TheSettingsDisplayBringsTheRecordInLineWithTheConfiguration) {
  config.NewFilesMode = ChoiceMode::kYes;
  config.ScreensMode = ChoiceMode::kAsk;
  config.BulletinsMode = ChoiceMode::kNo;
  config.MaxMsgs = 2000;
  config.MaxMsgsPerConf = 200;
  user.WantNewFiles = false;
  user.WantScreens = true;
  user.WantBulletins = true;
  user.MaxMsgs = 3000;
  user.MaxMsgsPerConf = 150;
  user.ProtocolChar = 'Z';
  user.PackerChar = 'J';
  user.RecvOwnMsgs = true;
  user.SetRecvEmptyPackets(true);
  user.MailType = 7;
  StartMenu();
  Key('N');
  Done();
  EXPECT_FALSE(user.WantNewFiles) << "the question changes nothing";
  Key('d');
  EXPECT_EQ(Answer("Press Enter to Continue", "x\r"),
            "\r\n\r\n\r\n"
            "Name: Jane Doe\r\n"
            "List New Files: Yes\r\n"
            "Welcome/News/Bye Screens: Yes\r\n"
            "Bulletins: No\r\n"
            "Maximum Messages: 2000\r\n"
            "Maximum Messages Per Conference: 150\r\n"
            "Transfer Protocol: Z\r\n"
            "Archive Packer: J\r\n"
            "Flag Messages as Read: No\r\n"
            "Send Messages From You: Yes\r\n"
            "Scan All Message Areas for Your Messages: No\r\n"
            "Send Packets Even When No Msgs Are Available: Yes\r\n"
            "Ask Before Sending Packets: No\r\n"
            "Mail Packet Type: Unknown\r\n"
            "Extended QWK (QWKE) Packets: No\r\n"
            "Full Headers (HEADERS.DAT) in QWK Packets: No\r\n"
            "UTF-8 Characters: No\r\n"
            "\r\n"
            "Press Enter to Continue");
  EXPECT_EQ(Done(), "\r\n" + std::string(kMenuLine));
  QuitMenu();
  EXPECT_TRUE(user.WantNewFiles);
  EXPECT_TRUE(user.WantScreens);
  EXPECT_FALSE(user.WantBulletins);
  EXPECT_EQ(user.MaxMsgs, 2000);
  EXPECT_EQ(user.MaxMsgsPerConf, 150);
}

// Whatever the caller types, the record keeps values inside their ranges: every answer below is
// refused, ignored or Enter, so the record ends as it began.
TEST_F(OptionMenuTest, NothingACallerTypesPutsAValueOutOfRangeIntoTheRecord) {
  config.MaxMsgs = 2000;
  config.MaxMsgsPerConf = 200;
  config.Protocols[0].Active = true;  // Z
  config.PackerActive[1] = true;      // ZIP
  user.ProtocolChar = 'Z';
  user.PackerChar = 'Z';
  struct Case {
    char key;
    const char* until;  // the question
    const char* typed;
  } cases[] = {
      // Digits past the field, negative numbers, control keys, an arrow key, 0xFF, numbers
      // above the limit that fit the field: each refused, and the question asked again until
      // Enter keeps the value.
      {'L', "? ", "123456\r\r"},
      {'L', "? ", "-1\r\r"},
      {'L', "? ",
       "\x01"
       "5\r\r"},
      {'L', "? ", "\x1b[A\r\r"},
      {'L', "? ", "2\xff\r\r"},
      {'L', "? ", "65536\r\r"},
      {'L', "? ", "2001\r\r"},
      {'C', "? ", "99999\r\r"},
      {'C', "? ", "\x7f\x1b\x09\r\r"},
      // Keys outside the answer set are no answers; Enter keeps the value.
      {'P', "Choice: ",
       "\x01\xff\x1b"
       "1xq\r"},
      {'A', "Choice: ",
       "\x01\xff"
       "dD9\r"},
      {'T', "Choice: ",
       "\x01\xff"
       "2x\r"},
      {'F', "): ",
       "\x01\xff"
       "1\r"},
  };
  const UserRecord before = user;
  StartMenu();
  for (const Case& c : cases) {
    Key(c.key);
    Answer(c.until, c.typed);
    Done();
    EXPECT_EQ(Bytes(user), Bytes(before)) << c.key << " " << c.typed;
  }
  QuitMenu();
}

// A telnet caller's commands never reach a question as keys; a 0xFF data byte does, and is no
// number.
class TelnetOptionMenuTest : public OptionMenuTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(caller.OpenPty());
    env.vars["JOLTO_COM1"] = caller.SlavePath() + ",telnet";
    line = OpenCallerLine(env, notices, 1);
    ASSERT_TRUE(notices.notices.empty()) << notices.notices.front();
    line->ComInit();
    state.RemotePort = 1;
    io.SetLine(line.get());
  }
};

TEST_F(TelnetOptionMenuTest, CommandsAreNoAnswers) {
  StartMenu();
  // NOP, and a terminal-type subnegotiation, around the menu key.
  caller.Send(std::string("\xff\xf1\xff\xfa\x18", 5) + '\0' + "VT100\xff\xf0L");
  Answer("? ", "\xff\xff\r\n");
  EXPECT_EQ(Take("value\r\n"), "\xff\xff\r\nInvalid numeric value\r\n") << "0xFF, doubled";
  Answer("? ",
         "1\xff\xf1"
         "5\r\n");
  EXPECT_EQ(Done(), "15\r\n\r\nMaximum Msgs 15\r\n\r\n" + std::string(kMenuLine));
  QuitMenu();
  EXPECT_EQ(user.MaxMsgs, 15);
}

}  // namespace
}  // namespace jolto::testing
