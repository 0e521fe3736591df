// jolto from the BBS with a caller on a pseudo-terminal who sets his own packet: every key of the
// option menu and the sysop's limits on it, the area list across pages (with and without ANSI),
// areas added and dropped with their pointers, the reset of all pointers, and bad keys at the
// prompts; then Users.Jol and LastRead.Bbs byte by byte, and the next packet built to the new
// settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/pty_screen.h"
#include "common/testing/record_bytes.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"

namespace jolto::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDoor = std::string(JOLTO_BIN_DIR) + "/jolto";
constexpr const char* kMainPrompt = "Your choice:";
constexpr const char* kOptionPrompt = " Option: ";
constexpr const char* kAreaPrompt = "Enter Area Number or (N)ext (B)ack (A)gain (Q)uit? ";
constexpr const char* kPressEnter = "Press Enter to Continue";
constexpr const char* kRefused = "Sysop does not allow changing this option";

// The sample BBS's messages; the highest message number is the same.
constexpr int kMessages = 300;
constexpr uint16_t kHighMsgRead = 123;

// Fields of the records, at their offsets in the files.
constexpr size_t kExitUser = 241;                    // RaUser inside ExitInfo.Bbs
constexpr size_t kUserAttributes = kExitUser + 119;  // bit 2 pause, bit 3 ANSI
constexpr size_t kHighMsgReadAt = kExitUser + 130;
constexpr size_t kScreenLength = kExitUser + 148;
constexpr size_t kUserRecordNumber = 445;
constexpr size_t kConfigMaxMsgs = 56;
constexpr size_t kConfigMaxPerConf = 58;
constexpr size_t kNewFilesMode = 60;  // then ScreensMode, BulletinsMode
constexpr size_t kPackerActive = 194;
constexpr size_t kConfigFlags = 6106;
constexpr size_t kSlotActive = 22;
constexpr size_t kRaAreaSize = 128;
// Users.Jol, one 82-byte record per door user: the sample's two, John's first.
constexpr size_t kUserRecordSize = 82;
constexpr size_t kUsersJolSize = 2 * kUserRecordSize;
constexpr size_t kLastUsed = 36;
constexpr size_t kWantNewFiles = 40;
constexpr size_t kWantScreens = 41;
constexpr size_t kWantBulletins = 42;
constexpr size_t kActiveAreas = 43;
constexpr size_t kMaxMsgs = 72;
constexpr size_t kMaxMsgsPerConf = 74;
constexpr size_t kRecvOwnMsgs = 76;
constexpr size_t kProtocolChar = 77;
constexpr size_t kPackerChar = 78;
constexpr size_t kFlagMailAsRead = 79;
constexpr size_t kUserFlags = 80;
constexpr size_t kMailType = 81;
constexpr uint8_t kScanAllAreas = 0x01, kRecvEmpty = 0x02, kAskBefore = 0x04, kQwke = 0x08;

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Area n of a 25-byte area set.
void PutArea(std::vector<uint8_t>& b, size_t set_at, int n, bool on) {
  const size_t at = set_at + static_cast<size_t>(n - 1) / 8;
  const auto bit = static_cast<uint8_t>(1u << ((n - 1) % 8));
  b.at(at) = static_cast<uint8_t>(on ? (b.at(at) | bit) : (b.at(at) & ~bit));
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// One cell of the area list as a caller reads it: marker, number right-aligned in three, a
// blank, the label cut or padded to twelve and four blanks more.
std::string AreaCell(bool on, int n, const std::string& label) {
  std::string number = std::to_string(n);
  number.insert(0, 3 - number.size(), ' ');
  std::string shown = label.substr(0, 12);
  shown.resize(16, ' ');
  return (on ? " * " : "   ") + number + " " + shown;
}

// The areas the sample caller may read: the sample's own (11 is the sysops', 13 and 14 do not
// exist, 15 the sysop keeps off the door) and the twelve this test adds, with their labels (the
// configuration's short name where it has one, else the BBS's name).
std::vector<std::pair<int, std::string>> CallerAreas() {
  std::vector<std::pair<int, std::string>> areas = {
      {1, "General Chit-Chat"}, {2, "Sysop News & Announcements"},
      {3, "Private Mail"},      {4, "FidoNet Netmail"},
      {5, "BBS-SOFTWARE"},      {6, "Programming in C and Pascal"},
      {7, "Vintage Computers"}, {8, "Amateur Radio"},
      {9, "Cooking & Recipes"}, {10, "SCI-FI"},
      {12, "Beta Testers"}};
  for (int n = 20; n <= 31; ++n) areas.emplace_back(n, "Board " + std::to_string(n) + " Talk");
  return areas;
}

// The lines of a page of the list, three cells a line parted by three blanks, in the form
// shown (trailing blanks removed).
std::vector<std::string> PageLines(int page, int per_page, const std::vector<int>& marked) {
  const auto areas = CallerAreas();
  std::vector<std::string> lines;
  for (size_t at = static_cast<size_t>((page - 1) * per_page);
       at < areas.size() && at < static_cast<size_t>(page * per_page); at += 3) {
    std::string line;
    for (size_t k = at; k < at + 3 && k < areas.size(); ++k) {
      const int n = areas[k].first;
      if (k > at) line += "   ";
      line +=
          AreaCell(std::find(marked.begin(), marked.end(), n) != marked.end(), n, areas[k].second);
    }
    lines.push_back(Trimmed(line));
  }
  return lines;
}

// The caller's side of the session, read in order: each wait looks only at what arrived after
// the text the last wait found, so a text the door sends again and again is waited for afresh.
class Caller {
 public:
  explicit Caller(PtyScreen& pty) : pty_(pty) {}

  bool Await(const std::string& text) {
    size_t found = std::string::npos;
    const bool ok = pty_.WaitFor([&] {
      found = pty_.received().find(text, seen_);
      return found != std::string::npos;
    });
    if (ok) {
      last_ = pty_.received().substr(seen_, found + text.size() - seen_);
      seen_ = found + text.size();
    }
    return ok;
  }
  // What the last wait took in, its text included.
  const std::string& Last() const { return last_; }
  // What arrived and was not taken in yet, for a failure's message.
  std::string Rest() const { return pty_.received().substr(seen_); }
  void Type(const std::string& keys) { pty_.Send(keys); }
  // Keys typed once prompt has come.
  bool Answer(const std::string& prompt, const std::string& keys) {
    if (!Await(prompt)) return false;
    Type(keys);
    return true;
  }
  PtyScreen& pty() { return pty_; }

 private:
  PtyScreen& pty_;
  size_t seen_ = 0;
  std::string last_;
};

class DoorSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = root_.File("start/");
    fs::create_directories(start_);
    bbs_env_ = MakeSampleBbs(root_, std::to_string(kMessages), {"--remote"});
    ASSERT_EQ(bbs_env_.size(), 2u) << ReadText(root_.File("mkbbs.out"));
    ra_ = root_.File("c/RA/");
    msgbase_ = ra_ + "MSGBASE/";
    ASSERT_EQ(Word(ReadBytes(msgbase_ + "MsgInfo.Bbs"), 2), kMessages) << "HighMsg";
    AddAreas();
    SetCaller(10, true);
    SetSysopLimits();
    SetDoorUser();
    caller_index_ = Word(ReadBytes(ra_ + "ExitInfo.Bbs"), kUserRecordNumber);
    users_jol_ = ReadBytes(msgbase_ + "Users.Jol");
    last_read_ = ReadBytes(msgbase_ + "LastRead.Bbs");
    ASSERT_EQ(users_jol_.size(), kUsersJolSize);
    ASSERT_GE(last_read_.size(), 400u * (caller_index_ + 1));
  }

  // Areas 20 to 31, each a copy of area 7 (public echomail any caller may read) under a name of
  // its own, so that the caller's list runs over a page.
  void AddAreas() {
    std::vector<uint8_t> areas = ReadBytes(ra_ + "Messages.Ra");
    areas.resize(std::max(areas.size(), 31 * kRaAreaSize), 0);
    for (int n = 20; n <= 31; ++n) {
      const size_t at = static_cast<size_t>(n - 1) * kRaAreaSize;
      std::copy(areas.begin() + 6 * kRaAreaSize, areas.begin() + 7 * kRaAreaSize,
                areas.begin() + static_cast<long>(at));
      PutText(areas, at, 40, "Board " + std::to_string(n) + " Talk");
    }
    WriteBytes(ra_ + "Messages.Ra", areas);
  }

  // The caller as the BBS describes him: his screen length, ANSI or not, no pause after a
  // screenful (the lists here are about pages of their own), his highest message read.
  void SetCaller(uint16_t screen_length, bool ansi) {
    std::vector<uint8_t> info = ReadBytes(ra_ + "ExitInfo.Bbs");
    PutWord(info, kScreenLength, screen_length);
    info[kUserAttributes] = static_cast<uint8_t>((info[kUserAttributes] & ~0x0C) | (ansi ? 8 : 0));
    PutWord(info, kHighMsgReadAt, kHighMsgRead);
    WriteBytes(ra_ + "ExitInfo.Bbs", info);
  }

  // New files always, screens never, bulletins as the caller likes; limits 2000 and 200; ZIP
  // and ARJ the only packers; three protocol slots; no extended packets.
  void SetSysopLimits() {
    std::vector<uint8_t> config = ReadBytes(ra_ + "Config.Jol");
    ASSERT_EQ(config.size(), 6107u);
    PutWord(config, kConfigMaxMsgs, 2000);
    PutWord(config, kConfigMaxPerConf, 200);
    config[kNewFilesMode] = 0;
    config[kNewFilesMode + 1] = 1;
    config[kNewFilesMode + 2] = 2;
    for (size_t i = 0; i < 10; ++i) config[kPackerActive + i] = (i == 1 || i == 5) ? 1 : 0;
    config[kConfigFlags] = 0;
    const std::array<std::pair<char, const char*>, 10> slots = {{{'Z', "Zmodem - Fast"},
                                                                 {'Y', "True - Ymodem"},
                                                                 {'O', "1k Xmodem"},
                                                                 {'X', "Xmodem - Slow"},
                                                                 {'Z', "PCZ Zmodem - Fast"},
                                                                 {'Y', "PCZ Ymodem"},
                                                                 {'O', "PCZ 1k Xmodem"},
                                                                 {'X', "PCZ Xmodem"},
                                                                 {'S', "PCZ Sealink"},
                                                                 {'P', "MPt"}}};
    for (int n = 1; n <= 10; ++n) {
      const size_t at = ConfigSlotAt(n);
      config[at] = static_cast<uint8_t>(slots[static_cast<size_t>(n - 1)].first);
      PutText(config, at + 1, 20, slots[static_cast<size_t>(n - 1)].second);
      config[at + kSlotActive] = (n == 1 || n == 3 || n == 9) ? 1 : 0;
    }
    WriteBytes(ra_ + "Config.Jol", config);
  }

  // John's door record before the call: settings the sysop's limits overrule, a limit above the
  // configuration's, a protocol and a packer no longer offered, and the extended-packet bit set.
  void SetDoorUser() {
    std::vector<uint8_t> user = ReadBytes(msgbase_ + "Users.Jol");
    ASSERT_EQ(user.size(), kUsersJolSize);
    ASSERT_EQ(std::string(user.begin() + 1, user.begin() + 1 + user[0]), "John Smith");
    user[kWantNewFiles] = 0;
    user[kWantScreens] = 1;
    user[kWantBulletins] = 1;
    for (int n = 1; n <= 200; ++n) {
      PutArea(user, kActiveAreas, n,
              n == 1 || n == 3 || n == 4 || n == 5 || n == 6 || n == 7 || n == 12);
    }
    PutWord(user, kMaxMsgs, 3000);
    PutWord(user, kMaxMsgsPerConf, 200);
    user[kRecvOwnMsgs] = 0;
    user[kProtocolChar] = 'Y';
    user[kPackerChar] = 'L';
    user[kFlagMailAsRead] = 0;
    user[kUserFlags] = kScanAllAreas | kQwke;
    user[kMailType] = 1;
    WriteBytes(msgbase_ + "Users.Jol", user);
  }

  std::vector<std::string> Environment() {
    std::vector<std::string> env = bbs_env_;
    env.push_back("PATH=/usr/bin:/bin");
    env.push_back("TERM=xterm-256color");
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("JOLTO_SCREEN=" + root_.File("screen.txt"));
    return env;
  }

  // The door for a caller on COM1, this pseudo-terminal; then at the main menu.
  void StartRemote(PtyScreen& pty, Caller& caller) {
    ASSERT_TRUE(pty.OpenPty());
    std::vector<std::string> env = Environment();
    env.push_back("JOLTO_COM1=" + pty.SlavePath());
    PtyOptions options;
    options.dir = start_;
    options.stdio_on_pty = false;
    options.out_path = root_.File("door.out");
    options.controlling_terminal = false;
    ASSERT_TRUE(pty.Start(kDoor, {}, env, options));
    ASSERT_TRUE(caller.Await(kMainPrompt)) << pty.Text();
  }

  // Q at the main menu: back to the BBS, and the door done.
  void QuitToBbs(Caller& caller) {
    ASSERT_TRUE(caller.Answer(kMainPrompt, "Q")) << caller.Rest();
    EXPECT_TRUE(caller.Await("Thank You For Using Jolto")) << caller.Rest();
    EXPECT_EQ(caller.pty().WaitExit(), 0) << ReadText(root_.File("screen.txt"));
  }

  std::vector<uint8_t> CallerLastRead() {
    const std::vector<uint8_t> all = ReadBytes(msgbase_ + "LastRead.Bbs");
    const size_t at = 400u * caller_index_;
    return std::vector<uint8_t>(all.begin() + static_cast<long>(at),
                                all.begin() + static_cast<long>(at + 400));
  }

  // The door's record after the run, and what it holds but LastUsed, which the run sets to its
  // end: that must be a date of about now and not what was there.
  std::vector<uint8_t> UserAfterRun() {
    std::vector<uint8_t> user = ReadBytes(msgbase_ + "Users.Jol");
    EXPECT_EQ(user.size(), kUsersJolSize);
    if (user.size() != kUsersJolSize) return user;
    const uint32_t was = static_cast<uint32_t>(Word(users_jol_, kLastUsed)) |
                         static_cast<uint32_t>(Word(users_jol_, kLastUsed + 2)) << 16;
    const uint32_t now = static_cast<uint32_t>(Word(user, kLastUsed)) |
                         static_cast<uint32_t>(Word(user, kLastUsed + 2)) << 16;
    EXPECT_NE(now, was);
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    const int year = static_cast<int>(now >> 25) + 1980;
    const int month = static_cast<int>(now >> 21) & 0x0F;
    EXPECT_LE(std::abs(year - (local.tm_year + 1900)), 1) << now;
    EXPECT_TRUE(month >= 1 && month <= 12) << now;
    for (size_t i = 0; i < 4; ++i) user[kLastUsed + i] = users_jol_[kLastUsed + i];
    return user;
  }

  TempDir root_;
  std::string start_, ra_, msgbase_;
  std::vector<std::string> bbs_env_;
  uint16_t caller_index_ = 0;
  std::vector<uint8_t> users_jol_;
  std::vector<uint8_t> last_read_;
};

// The rows of the screen from row first on, trailing blanks removed.
std::vector<std::string> Rows(const PtyScreen& pty, int first, int count) {
  std::vector<std::string> rows;
  for (int r = first; r < first + count; ++r) rows.push_back(Trimmed(pty.Row(r)));
  return rows;
}

// The rows of the screen that show anything, trailing blanks removed.
std::vector<std::string> ShownRows(const PtyScreen& pty) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) {
    std::string row = Trimmed(pty.Row(r));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// One message of a text packet: its number and its area, from the header lines.
struct TextMessage {
  int number = 0;
  int area = 0;
  bool operator==(const TextMessage&) const = default;
};

std::vector<TextMessage> ReadTextPacket(const std::string& text) {
  std::vector<TextMessage> messages;
  const std::string number_label = " Message #:  ";
  for (size_t at = text.find(number_label); at != std::string::npos;
       at = text.find(number_label, at + 1)) {
    TextMessage m;
    m.number = std::atoi(text.c_str() + at + number_label.size());
    // "Received:  ... Group:  " name " (" area ")" two lines further down.
    const size_t group = text.find("Group:  ", at);
    const size_t line_end = text.find("\r\n", group);
    const size_t open = text.rfind(" (", line_end);
    if (group == std::string::npos || open == std::string::npos || open < group) break;
    m.area = std::atoi(text.c_str() + open + 2);
    messages.push_back(m);
  }
  return messages;
}

TEST_F(DoorSettingsTest, AnAnsiCallerChangesEverySettingAndHisAreasAndTheNextPacketFollows) {
  PtyScreen pty;
  Caller caller(pty);
  ASSERT_NO_FATAL_FAILURE(StartRemote(pty, caller));
  const uint16_t old8 = Word(last_read_, 400u * caller_index_ + 2 * 7);
  const uint16_t old24 = Word(last_read_, 400u * caller_index_ + 2 * 23);
  constexpr int kPointer7 = kMessages - 100;

  // The option menu. D first: what the sysop decides is brought into the record, and the limit
  // above the configuration's comes down to it.
  caller.Type("C");
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "D")) << caller.Rest();
  ASSERT_TRUE(caller.Await(kPressEnter)) << caller.Rest();
  EXPECT_EQ(ShownRows(pty), (std::vector<std::string>{
                                "Name: John Smith",
                                "List New Files: Yes",
                                "Welcome/News/Bye Screens: No",
                                "Bulletins: Yes",
                                "Maximum Messages: 2000",
                                "Maximum Messages Per Conference: 200",
                                "Transfer Protocol: Y",
                                "Archive Packer: L",
                                "Flag Messages as Read: No",
                                "Send Messages From You: No",
                                "Scan All Message Areas for Your Messages: Yes",
                                "Send Packets Even When No Msgs Are Available: No",
                                "Ask Before Sending Packets: No",
                                "Mail Packet Type: QWK",
                                "Extended QWK (QWKE) Packets: No",
                                "Full Headers (HEADERS.DAT) in QWK Packets: No",
                                "UTF-8 Characters: No",
                                "Press Enter to Continue",
                            }));
  caller.Type("\r");

  // The sysop's Yes and No, and extended packets and full headers he does not offer, are not the
  // caller's to change.
  for (const char* key : {"N", "S", "E", "H"}) {
    ASSERT_TRUE(caller.Answer(kOptionPrompt, key)) << caller.Rest();
    ASSERT_TRUE(caller.Await(kRefused)) << key << caller.Rest();
    EXPECT_EQ(caller.Last().find("(Yes/No/"), std::string::npos) << key << ": no question";
  }

  // Questions of yes or no: keys outside the answer set are ignored.
  struct YesNo {
    const char* key;
    const char* question;
    const char* typed;
    const char* answer;
  };
  for (const YesNo& q : std::vector<YesNo>{
           {"B", "Include Bulletins (Yes/No/Enter=Yes): ", "x\xffn", "No"},
           {"F", "Flag Messages as read (Yes/No/Enter=No): ", "y", "Yes"},
           {"O", "Receive Messages from You (Yes/No/Enter=No): ", "1y", "Yes"},
           {"Y", "Scan All Msg Areas for Your Messages (Yes/No/Enter=Yes): ", "n", "No"},
           {"Z", "Receive Empty Pkts When No Msgs Are Available (Yes/No/Enter=No): ", "y", "Yes"},
           {"V", "Ask If You Want Packet Before Sending (Yes/No/Enter=No): ", "y", "Yes"},
       }) {
    ASSERT_TRUE(caller.Answer(kOptionPrompt, q.key)) << caller.Rest();
    ASSERT_TRUE(caller.Answer(q.question, q.typed)) << q.key << caller.Rest();
    ASSERT_TRUE(caller.Await(std::string(q.answer) + "\r\n")) << q.key << caller.Rest();
    EXPECT_EQ(caller.Last(), std::string(q.answer) + "\r\n") << q.key;
  }

  // The number prompts: each refusal with its message and the question again; Enter keeps the
  // value.
  struct Typed {
    const char* keys;
    const char* reply;
  };
  const auto ask_number = [&](const char* key, const std::string& question,
                              const std::vector<Typed>& typed) {
    ASSERT_TRUE(caller.Answer(kOptionPrompt, key)) << caller.Rest();
    for (const Typed& t : typed) {
      ASSERT_TRUE(caller.Answer(question, t.keys)) << key << caller.Rest();
      ASSERT_TRUE(caller.Await(t.reply)) << key << " " << t.keys << caller.Rest();
    }
  };
  ask_number("L", "Maximum msgs per packet (Enter) = 2000 ? ",
             {{"abc\r", "Invalid numeric value"},
              {"2001\r", "Must be less or equal to 2000"},
              {"-1\r", "Must be larger or equal to 0"},
              {"\r", "Maximum Msgs 2000"}});
  ask_number("L", "Maximum msgs per packet (Enter) = 2000 ? ", {{"5\r", "Maximum Msgs 5"}});
  ask_number("C", "Maximum msgs per conference (Enter) = 200 ? ",
             {{"201\r", "Must be less or equal to 200"}, {"3\r", "Maximum Msgs Per Conf 3"}});

  // Protocols: the active slots only; a letter of an inactive one is no answer.
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "P")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Enter Transfer Protocol Choice: ")) << caller.Rest();
  EXPECT_EQ(ShownRows(pty), (std::vector<std::string>{
                                "Transfer Protocol Selection", "(Z) Zmodem - Fast", "(O) 1k Xmodem",
                                "(S) PCZ Sealink", "Enter Transfer Protocol Choice:"}));
  caller.Type("ys");
  ASSERT_TRUE(caller.Await("PCZ Sealink")) << caller.Rest();

  // Packers: ZIP and ARJ only; Enter keeps the LZH the sysop has turned off since.
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "A")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Enter Archive Packer Choice: ")) << caller.Rest();
  EXPECT_EQ(ShownRows(pty), (std::vector<std::string>{"Archive Packer Selection", "(Z) ZIP",
                                                      "(J) ARJ", "Enter Archive Packer Choice:"}));
  caller.Type("\r");
  ASSERT_TRUE(caller.Await("LZH")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "A")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Enter Archive Packer Choice: ", "az")) << caller.Rest();
  ASSERT_TRUE(caller.Await("ZIP")) << caller.Rest();

  ASSERT_TRUE(caller.Answer(kOptionPrompt, "T")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Enter Mail Packet Type Choice: ")) << caller.Rest();
  EXPECT_EQ(ShownRows(pty),
            (std::vector<std::string>{"Mail Packet Choices", "(Q) QWK", "(T) Text", "(B) Blue Wave",
                                      "Enter Mail Packet Type Choice:"}));
  caller.Type("t");
  ASSERT_TRUE(caller.Await("Text")) << caller.Rest();

  ASSERT_TRUE(caller.Answer(kOptionPrompt, "D")) << caller.Rest();
  ASSERT_TRUE(caller.Await(kPressEnter)) << caller.Rest();
  EXPECT_EQ(ShownRows(pty), (std::vector<std::string>{
                                "Name: John Smith",
                                "List New Files: Yes",
                                "Welcome/News/Bye Screens: No",
                                "Bulletins: No",
                                "Maximum Messages: 5",
                                "Maximum Messages Per Conference: 3",
                                "Transfer Protocol: S",
                                "Archive Packer: Z",
                                "Flag Messages as Read: Yes",
                                "Send Messages From You: Yes",
                                "Scan All Message Areas for Your Messages: No",
                                "Send Packets Even When No Msgs Are Available: Yes",
                                "Ask Before Sending Packets: Yes",
                                "Mail Packet Type: Text",
                                "Extended QWK (QWKE) Packets: No",
                                "Full Headers (HEADERS.DAT) in QWK Packets: No",
                                "UTF-8 Characters: No",
                                "Press Enter to Continue",
                            }));
  caller.Type("\r");
  // Enter shows the menu again; Q leaves it.
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "Q")) << caller.Rest();

  // R: refused past the highest message, then every selected area (1 to 7 and 12, area 2 the
  // sysop's) to the highest.
  ASSERT_TRUE(caller.Answer(kMainPrompt, "R")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Messages are numbered from 1 to 300")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Combined Read LastRead Pointer is Currently 123")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Enter Msg Number or Use (Enter) for No Change? ", "301\r"));
  ASSERT_TRUE(caller.Await("Message pointer must be between 1 and 300")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kPressEnter, "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kMainPrompt, "R")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Enter Msg Number or Use (Enter) for No Change? ", "300\r"));
  ASSERT_TRUE(caller.Await("Message Pointers set to 300")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kPressEnter, "\r")) << caller.Rest();

  // S: a screen length of 10 gives five lines of three areas a page, 23 areas two pages.
  std::vector<int> marked = {1, 2, 3, 4, 5, 6, 7, 12};
  ASSERT_TRUE(caller.Answer(kMainPrompt, "S")) << caller.Rest();
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  EXPECT_EQ(Rows(pty, 1, 7), [&] {
    std::vector<std::string> rows = PageLines(1, 15, marked);
    rows.insert(rows.end(), {"", Trimmed(kAreaPrompt)});
    return rows;
  }());
  // Area 2: marker white, number green, label cyan, all bright.
  for (const auto& [column, ch, fg] :
       std::vector<std::tuple<int, char32_t, int>>{{28, U'*', 7}, {32, U'2', 2}, {34, U'S', 6}}) {
    EXPECT_EQ(pty.Cell(1, column).ch, ch) << column;
    EXPECT_EQ(pty.Cell(1, column).fg, fg) << column;
    EXPECT_TRUE(pty.Cell(1, column).bold) << column;
  }
  caller.Type("N");
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  EXPECT_EQ(Rows(pty, 1, 5), [&] {
    std::vector<std::string> rows = PageLines(2, 15, marked);
    rows.resize(5);
    return rows;
  }());
  caller.Type("B");
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  EXPECT_EQ(Rows(pty, 1, 5), PageLines(1, 15, marked));

  // Numbers that are no area of the caller's; a fourth digit is not taken.
  for (const Typed& t : std::vector<Typed>{{"0\r", "Area must be greater than zero"},
                                           {"2500\r", "Area must be less than 201"},
                                           {"11\r", "Invalid security for this area"},
                                           {"15\r", "Invalid security for this area"}}) {
    caller.Type(t.keys);
    ASSERT_TRUE(caller.Await(t.reply)) << t.keys << caller.Rest();
    ASSERT_TRUE(caller.Await(kAreaPrompt)) << t.keys << caller.Rest();
  }

  const auto pointer_question = [](int pointer) {
    return "Reset Last-Read Msg Pointer to Msg Number (Enter)=" + std::to_string(pointer) + "? ";
  };
  // Area 8 added: its marker drawn in place (third line, middle column); 32767 refused, so it
  // is chosen once more, kept with Y, and its pointer set to 0.
  caller.Type("8\r");
  ASSERT_TRUE(caller.Answer("Receive 8 (Y)es,(N)o,(Enter)=Yes? ", "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(pointer_question(old8), "32767\r")) << caller.Rest();
  EXPECT_EQ(pty.Cell(3, 28).ch, U'*');
  ASSERT_TRUE(caller.Await("Message pointer must be less than 32767")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "8\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Receive 8 (Y)es,(N)o,(Enter)=No? ", "y")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(pointer_question(old8), "0\r")) << caller.Rest();
  // Area 7 kept with an ordinary pointer.
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "7\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Receive 7 (Y)es,(N)o,(Enter)=No? ", "Y")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(pointer_question(300), std::to_string(kPointer7) + "\r"));
  // Area 12 dropped.
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "12\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Receive 12 (Y)es,(N)o,(Enter)=No? ", "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  marked = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Rows(pty, 1, 5), PageLines(1, 15, marked));
  // Area 24, on the other page: added, Enter keeping its pointer; this page stays as it is.
  caller.Type("24\r");
  ASSERT_TRUE(caller.Answer("Receive 24 (Y)es,(N)o,(Enter)=Yes? ", "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(pointer_question(old24), "\r")) << caller.Rest();
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  EXPECT_EQ(Rows(pty, 1, 5), PageLines(1, 15, marked));
  caller.Type("N");
  ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
  marked.push_back(24);
  EXPECT_EQ(Rows(pty, 1, 3), PageLines(2, 15, marked));
  // N on the last page leaves the list.
  caller.Type("N");
  ASSERT_NO_FATAL_FAILURE(QuitToBbs(caller));

  // Users.Jol: every field the caller changed, and nothing else.
  std::vector<uint8_t> user = users_jol_;
  user[kWantNewFiles] = 1;
  user[kWantScreens] = 0;
  user[kWantBulletins] = 0;
  PutArea(user, kActiveAreas, 8, true);
  PutArea(user, kActiveAreas, 12, false);
  PutArea(user, kActiveAreas, 24, true);
  PutWord(user, kMaxMsgs, 5);
  PutWord(user, kMaxMsgsPerConf, 3);
  user[kRecvOwnMsgs] = 1;
  user[kProtocolChar] = 'S';
  user[kPackerChar] = 'Z';
  user[kFlagMailAsRead] = 1;
  user[kUserFlags] = kRecvEmpty | kAskBefore | kQwke;
  user[kMailType] = 2;
  EXPECT_EQ(UserAfterRun(), user);

  // LastRead.Bbs: R's pointer in the areas selected then (12 keeps it after it was dropped),
  // then 8 and 7 as set; every other word and every other user's record as they were.
  std::vector<uint8_t> pointers = last_read_;
  const size_t record = 400u * caller_index_;
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 12u}) PutWord(pointers, record + 2 * (n - 1), 300);
  PutWord(pointers, record + 2 * 6, kPointer7);
  PutWord(pointers, record + 2 * 7, 0);
  EXPECT_EQ(ReadBytes(msgbase_ + "LastRead.Bbs"), pointers);

  // The next packet, from the command line: a text packet packed with ZIP, of the chosen areas
  // from their pointers, at most 3 messages an area and 5 in all. The caller's own messages are
  // in; the areas with new mail are public ones, so every message is one he may read.
  std::vector<int32_t> pointer(201, 32767);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 24}) {
    pointer[static_cast<size_t>(n)] = Word(pointers, record + 2 * static_cast<size_t>(n - 1));
  }
  const std::vector<uint8_t> idx = ReadBytes(msgbase_ + "MsgIdx.Bbs");
  std::vector<TextMessage> expected;
  std::vector<int> per_area(201, 0);
  for (size_t at = 0; at + 3 <= idx.size() && expected.size() < 5; at += 3) {
    const auto number = static_cast<int16_t>(Word(idx, at));
    const int area = idx[at + 2];
    if (area < 1 || area > 200 || number <= pointer[static_cast<size_t>(area)]) continue;
    if (per_area[static_cast<size_t>(area)] >= 3) continue;
    ++per_area[static_cast<size_t>(area)];
    expected.push_back({number, area});
  }
  ASSERT_EQ(expected.size(), 5u) << "the sample has the mail to fill the packet";
  ASSERT_EQ(per_area[8], 3) << "and to fill an area";
  ASSERT_EQ(per_area[7], 2);

  std::vector<std::string> env = bbs_env_;
  env.push_back("PATH=/usr/bin:/bin");
  const ProgramOutcome run =
      RunProgram(kDoor, {"L", "John", "Smith"}, env, start_, root_.File("download.out"));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(fs::exists(start_ + "HARBOR.ZIP")) << run.out;
  EXPECT_FALSE(fs::exists(start_ + "HARBOR.QWK"));
  const std::string unpacked = root_.File("unpacked/");
  fs::create_directory(unpacked);
  const ProgramOutcome unzip =
      RunProgram("/usr/bin/unzip", {"-q", start_ + "HARBOR.ZIP", "-d", unpacked},
                 {"PATH=/usr/bin:/bin"}, root_.path(), root_.File("unzip.out"));
  ASSERT_EQ(unzip.exit_code, 0) << unzip.out;
  EXPECT_FALSE(fs::exists(unpacked + "MESSAGES.DAT"));
  ASSERT_TRUE(fs::exists(unpacked + "HARBOR.TXT"));
  EXPECT_EQ(ReadTextPacket(ReadText(unpacked + "HARBOR.TXT")), expected);
  // The packet moved the two areas' pointers to the last message it holds of each.
  std::vector<int> last_of(201, 0);
  for (const TextMessage& m : expected) last_of[static_cast<size_t>(m.area)] = m.number;
  const std::vector<uint8_t> after = CallerLastRead();
  EXPECT_EQ(Word(after, 2 * 7), last_of[8]);
  EXPECT_EQ(Word(after, 2 * 6), last_of[7]);
}

// A page of the list in the plain form, as sent: the two blank lines that stand for a cleared
// screen, every line of the page (three blanks after a cell of the first or second column),
// a blank line and the prompt.
std::string PlainPage(int page, int lines, const std::vector<int>& marked) {
  const auto areas = CallerAreas();
  std::string text = "\r\n\r\n";
  for (int line = 0; line < lines; ++line) {
    for (int column = 0; column < 3; ++column) {
      const size_t at = static_cast<size_t>((page - 1) * lines * 3 + line * 3 + column);
      if (at >= areas.size()) break;
      const int n = areas[at].first;
      text +=
          AreaCell(std::find(marked.begin(), marked.end(), n) != marked.end(), n, areas[at].second);
      if (column < 2) text += "   ";
    }
    text += "\r\n";
  }
  return text + "\r\n" + kAreaPrompt;
}

TEST_F(DoorSettingsTest, ACallerWithoutAnsiGetsThePlainListAndTheNoteAboutRedrawing) {
  struct Case {
    uint16_t screen_length;
    int lines;  // of three areas a page
    int pages;
  };
  // The caller's screen length when it lies in 10..23, else 23 rows; five of them are not
  // the list's.
  for (const Case& c : {Case{10, 5, 2}, Case{24, 18, 1}}) {
    SCOPED_TRACE(c.screen_length);
    SetCaller(c.screen_length, false);
    WriteBytes(msgbase_ + "Users.Jol", users_jol_);
    PtyScreen pty;
    Caller caller(pty);
    ASSERT_NO_FATAL_FAILURE(StartRemote(pty, caller));
    std::vector<int> marked = {1, 2, 3, 4, 5, 6, 7, 12};
    caller.Type("S");
    ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
    EXPECT_TRUE(caller.Last().ends_with(PlainPage(1, c.lines, marked))) << caller.Last();
    // Area 9 switched on: the page stays as it was and the note says so.
    caller.Type("9\r");
    const std::string question = "Receive 9 (Y)es,(N)o,(Enter)=Yes? ";
    ASSERT_TRUE(caller.Answer(question, "\r")) << caller.Rest();
    ASSERT_TRUE(caller.Await("Yes\r" + std::string(question.size() + 4, ' ') + "\r" +
                             "Note: * Display not updated unless you choose (A)gain"))
        << caller.Rest();
    ASSERT_TRUE(caller.Answer("Reset Last-Read Msg Pointer to Msg Number (Enter)=" +
                                  std::to_string(Word(last_read_, 400u * caller_index_ + 16)) +
                                  "? ",
                              "\r"))
        << caller.Rest();
    ASSERT_TRUE(caller.Answer(kAreaPrompt, "A")) << caller.Rest();
    marked.push_back(9);
    ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
    EXPECT_EQ(caller.Last(), PlainPage(1, c.lines, marked));
    for (int page = 2; page <= c.pages; ++page) {
      caller.Type("N");
      ASSERT_TRUE(caller.Await(kAreaPrompt)) << caller.Rest();
      EXPECT_EQ(caller.Last(), PlainPage(page, c.lines, marked));
    }
    // N on the last page leaves the list.
    caller.Type("N");
    ASSERT_NO_FATAL_FAILURE(QuitToBbs(caller));
    EXPECT_EQ(pty.received().find('\x1b'), std::string::npos) << "no sequence of any kind";
    // Area 9 is bit 0 of the set's second byte.
    const std::vector<uint8_t> user = ReadBytes(msgbase_ + "Users.Jol");
    ASSERT_EQ(user.size(), kUsersJolSize);
    EXPECT_EQ(user[kActiveAreas + 1], users_jol_[kActiveAreas + 1] | 0x01);
  }
}

TEST_F(DoorSettingsTest, BadKeysAtThePromptsChangeNothing) {
  // A limit within the configuration's, so that what stays is in range too.
  users_jol_ = ReadBytes(msgbase_ + "Users.Jol");
  PutWord(users_jol_, kMaxMsgs, 1000);
  WriteBytes(msgbase_ + "Users.Jol", users_jol_);
  PtyScreen pty;
  Caller caller(pty);
  ASSERT_NO_FATAL_FAILURE(StartRemote(pty, caller));
  // Keys outside the menus' sets, control characters and 0xFF, then the menu's key.
  caller.Type(
      "x\xff\x01\x7f"
      "C");
  ASSERT_TRUE(caller.Answer(kOptionPrompt,
                            "\xff\x01W"
                            "L"))
      << caller.Rest();
  const std::string question = "Maximum msgs per packet (Enter) = 1000 ? ";
  for (const auto& [typed, reply] : std::vector<std::pair<std::string, std::string>>{
           {"\x01\xff"
            "9\r",
            "Invalid numeric value"},
           // Only five characters are taken.
           {"99999999\r", "Must be less or equal to 2000"},
           {"65537\r", "Must be less or equal to 2000"},
           {"\r", "Maximum Msgs 1000"}}) {
    ASSERT_TRUE(caller.Answer(question, typed)) << caller.Rest();
    ASSERT_TRUE(caller.Await(reply)) << caller.Rest();
  }
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "F")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Flag Messages as read (Yes/No/Enter=No): ", "x\x01\xff\x7f\r"));
  ASSERT_TRUE(caller.Await("No\r\n")) << caller.Rest();
  EXPECT_EQ(caller.Last(), "No\r\n");
  ASSERT_TRUE(caller.Answer(kOptionPrompt, "Q")) << caller.Rest();

  // Area selection: a fourth digit is not taken; letters and control keys are no answers; a
  // pointer of more than five digits is cut to five and refused.
  ASSERT_TRUE(caller.Answer(kMainPrompt, "S")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kAreaPrompt,
                            "\xffZ\x01"
                            "9999\r"))
      << caller.Rest();
  ASSERT_TRUE(caller.Await("Area must be less than 201")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "8\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Receive 8 (Y)es,(N)o,(Enter)=Yes? ",
                            "\x01\xffx"
                            "n"));
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "7\r")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Receive 7 (Y)es,(N)o,(Enter)=No? ", "y")) << caller.Rest();
  ASSERT_TRUE(caller.Await("Reset Last-Read Msg Pointer to Msg Number (Enter)=")) << caller.Rest();
  caller.Type(
      "ab\x01\xff"
      "99999999\r");
  ASSERT_TRUE(caller.Await("Message pointer must be less than 32767")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kAreaPrompt, "Q")) << caller.Rest();

  ASSERT_TRUE(caller.Answer(kMainPrompt, "R")) << caller.Rest();
  ASSERT_TRUE(caller.Answer("Enter Msg Number or Use (Enter) for No Change? ",
                            "ab\xff\x01"
                            "99999999\r"));
  ASSERT_TRUE(caller.Await("Message pointer must be between 1 and 300")) << caller.Rest();
  ASSERT_TRUE(caller.Answer(kPressEnter, "\x01\xff\r")) << caller.Rest();
  ASSERT_NO_FATAL_FAILURE(QuitToBbs(caller));

  EXPECT_EQ(UserAfterRun(), users_jol_);
  EXPECT_EQ(ReadBytes(msgbase_ + "LastRead.Bbs"), last_read_);
}

}  // namespace
}  // namespace jolto::testing
