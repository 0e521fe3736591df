// Screens drawn twice from one description: with colours and code page 437 box characters for
// ANSI callers, and in plain ASCII for the rest.
#include "tools/mkbbs/display_files.h"

#include <cstdint>
#include <string_view>

#include "common/cp437.h"

namespace jolto::mkbbs {
namespace {

// Builds the sample system's screens in memory; nothing here touches the disk. Each screen
// function fills a local Screen, which grows an ANSI and a plain buffer side by side, and AddTo
// then appends both to the result list under one base name. Coloured text travels as Cells, whose
// plain half also serves as the ruler for padding the ANSI half. A framed screen needs Title, then
// its rows, then Bottom, with a prompt last, because each call simply appends to the buffers.
// MakeDisplayFiles runs the functions in turn and adds the help text, which has a single form.
constexpr std::string_view kCrLf = "\r\n";
// Columns between the side borders; with the two borders a panel is 62 columns wide.
constexpr size_t kBoxInner = 60;

// PC text colours 0..15 as ANSI sequences.
std::string Color(int fg, int bg = 0) {
  // The leading 0 clears earlier attributes, so bold or a background set by the piece before can't
  // leak in, and pieces may be joined in any order.
  std::string s = "\x1B[0;";
  // ANSI has eight base colours, so 8..15 become the same colour plus bold: 14 is 6 with "1;" in
  // front.
  if (fg >= 8) s += "1;";
  s +=
      std::to_string(30 + AnsiColour(fg & 7)) + ";" + std::to_string(40 + AnsiColour(bg & 7)) + "m";
  return s;
}

// Erasing alone leaves the cursor where it was, so the second sequence moves it to the top left.
constexpr std::string_view kClear = "\x1B[2J\x1B[H";
constexpr std::string_view kReset = "\x1B[0m";

// One piece of screen text in both forms; plain gives its width.
struct Cell {
  // One byte is one column here, so size() is the width. The ansi half must show as many columns,
  // or the right border of a row shifts.
  std::string plain;
  std::string ansi;
};

Cell Text(const std::string& text, int fg) {
  // The colour is not reset afterwards; it stays in force until the next Color or the reset that
  // AddTo appends. The text goes unchanged into the plain form, so it has to be 7-bit.
  return Cell{text, Color(fg) + text};
}

Cell operator+(const Cell& a, const Cell& b) {
  return Cell{a.plain + b.plain, a.ansi + b.ansi};
}

Cell MenuItem(char key, const std::string& text) {
  // The key and its brackets are adjacent only in the plain half, where a search for "(D)" works;
  // the ANSI half has colour sequences between them. They take 6 columns, which leaves 54 for the
  // text.
  return Text("  (", 9) + Text(std::string(1, key), 15) + Text(") ", 9) + Text(text, 3);
}

// A framed panel: a double-line box in ANSI, '=' and '|' in ASCII.
class Screen {
 public:
  explicit Screen(bool clear) {
    // Only the ANSI form can clear; the plain form must stay free of escape sequences.
    if (clear) ansi_ += kClear;
  }

  void Title(const std::string& title) {
    // The title must be no longer than kBoxInner, since the subtraction is unsigned. An odd
    // remainder puts the extra space on the right: "News from the Sysop" has 19 characters, so
    // left is 20 and right is 21.
    const size_t left = (kBoxInner - title.size()) / 2;
    const size_t right = kBoxInner - title.size() - left;
    ansi_ += Color(9) + "\xC9" + std::string(kBoxInner, '\xCD') + "\xBB" + std::string(kCrLf);
    // The padding lies inside the blue background, so the bar fills the whole width; Color(9) then
    // returns to black before the border.
    ansi_ += Color(9) + "\xBA" + Color(14, 1) + std::string(left, ' ') + title +
             std::string(right, ' ') + Color(9) + "\xBA" + std::string(kCrLf);
    // These side pieces join the title bar to the rows below, so the frame stays open until
    // Bottom.
    ansi_ += Color(9) + "\xCC" + std::string(kBoxInner, '\xCD') + "\xB9" + std::string(kCrLf);
    plain_ += "+" + std::string(kBoxInner, '=') + "+" + std::string(kCrLf);
    plain_ +=
        "|" + std::string(left, ' ') + title + std::string(right, ' ') + "|" + std::string(kCrLf);
    plain_ += "+" + std::string(kBoxInner, '=') + "+" + std::string(kCrLf);
  }

  void Row(const Cell& cell) {
    // Measured on the plain half, because the escape bytes in the ANSI half take no columns.
    // "Bulletins" as a menu item is 6 + 9 = 15 wide and gets 45 spaces. A cell wider than the box
    // is not cut: it gets no padding and pushes the right border out.
    const size_t pad = cell.plain.size() < kBoxInner ? kBoxInner - cell.plain.size() : 0;
    ansi_ += Color(9) + "\xBA" + cell.ansi + std::string(pad, ' ') + Color(9) + "\xBA" +
             std::string(kCrLf);
    plain_ += "|" + cell.plain + std::string(pad, ' ') + "|" + std::string(kCrLf);
  }
  // The two-space indent counts towards the width, so text up to 58 characters keeps the border in
  // place.
  void Row(const std::string& text, int fg = 7) { Row(Text("  " + text, fg)); }

  void Bottom() {
    ansi_ += Color(9) + "\xC8" + std::string(kBoxInner, '\xCD') + "\xBC" + std::string(kCrLf);
    plain_ += "+" + std::string(kBoxInner, '=') + "+" + std::string(kCrLf);
  }

  // Free text outside the frame.
  void Line(const Cell& cell) {
    ansi_ += cell.ansi + std::string(kCrLf);
    plain_ += cell.plain + std::string(kCrLf);
  }
  // The menu prompt stays on its line: the door waits for the key right after it.
  void Prompt(const Cell& cell) {
    ansi_ += cell.ansi;
    plain_ += cell.plain;
  }
  // For pieces whose two forms differ in more than colour. The caller supplies both, line ends
  // included.
  void Raw(const std::string& ansi, const std::string& plain) {
    ansi_ += ansi;
    plain_ += plain;
  }

  void AddTo(std::vector<DisplayFile>* out, const std::string& base) {
    // The reset keeps the last colour from running on into whatever is shown next. The screen
    // itself is left unchanged.
    out->push_back({base + ".ANS", ansi_ + std::string(kReset)});
    out->push_back({base + ".ASC", plain_});
  }

 private:
  std::string ansi_;
  std::string plain_;
};

// "JOLTO" in block letters, shaded from the top down.
void Logo(Screen* s) {
  // All five rows are 33 characters long, trailing spaces included, so the shaded tail added after
  // each one lines up.
  static constexpr const char* kRows[5] = {
      "#####   ###   #      #####   ### ", "   #   #   #  #        #    #   #",
      "   #   #   #  #        #    #   #", "#  #   #   #  #        #    #   #",
      " ##     ###   #####    #     ### "};
  static constexpr int kShade[5] = {14, 14, 6, 12, 4};
  for (int r = 0; r < 5; ++r) {
    std::string ansi = "          " + Color(kShade[r]);
    std::string plain = "          ";
    for (const char* c = kRows[r]; *c != '\0'; ++c) {
      // A solid block replaces '#' in the ANSI form only; the plain form keeps the '#' to stay
      // 7-bit.
      ansi += *c == '#' ? '\xDB' : ' ';
      plain += *c;
    }
    // The tail has no plain counterpart, so the ANSI rows are four columns wider.
    ansi += Color(8) + " \xB0\xB1\xB2";
    s->Raw(ansi + std::string(kCrLf), plain + std::string(kCrLf));
  }
}

void OpeningScreen(const SampleSystem& system, std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Line(Text("", 7));
  Logo(&s);
  s.Line(Text("", 7));
  s.Line(Text("          Q W K   O F F L I N E   M A I L   D O O R", 11));
  s.Line(Text("", 7));
  s.Line(Text("          Serving the callers of ", 7) + Text(system.bbs_name, 15));
  s.Line(Text("          Your mail, packed while you wait.", 3));
  s.Line(Text("", 7));
  s.AddTo(out, "JOL-OPEN");
}

void MainMenu(const SampleSystem& system, std::vector<DisplayFile>* out) {
  Screen s(true);
  // The fixed part takes 21 columns, leaving 39 for the board's name.
  s.Title("Jolto Offline Mail - " + system.bbs_name);
  s.Row(Text("", 7));
  s.Row(MenuItem('D', "Download a packet of new mail"));
  s.Row(MenuItem('U', "Upload a reply packet"));
  s.Row(MenuItem('A', "Automatic: upload replies, then download"));
  s.Row(Text("", 7));
  s.Row(MenuItem('C', "Configure your packet options"));
  s.Row(MenuItem('S', "Select the message areas you want"));
  s.Row(MenuItem('R', "Reset your last-read pointers"));
  s.Row(MenuItem('I', "Information: help file in your next packet"));
  s.Row(Text("", 7));
  s.Row(MenuItem('G', "Goodbye: log off"));
  s.Row(MenuItem('Q', "Quit back to the BBS"));
  s.Row(Text("", 7));
  s.Bottom();
  // Must be the last piece added: the plain form then ends right after "Your choice: ", with no
  // line end.
  s.Prompt(Text(" Your choice: ", 14) + Text("", 15));
  s.AddTo(out, "JOL-MENU");
}

// The letters must match the keys the door accepts for this menu; the tests look for each in the
// plain form. Three title lines, eighteen items, the bottom and the prompt make 23 lines, so a
// 24-line terminal shows it all without scrolling.
void OptionsMenu(std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Title("Packet Options");
  s.Row(MenuItem('N', "New files list in packet"));
  s.Row(MenuItem('S', "Welcome, news and goodbye screens"));
  s.Row(MenuItem('B', "Bulletins"));
  s.Row(MenuItem('L', "Limit of messages per packet"));
  s.Row(MenuItem('C', "Limit of messages per conference"));
  s.Row(MenuItem('P', "Protocol for transfers"));
  s.Row(MenuItem('A', "Archiver to pack with"));
  s.Row(MenuItem('T', "Type of packet: QWK, text or Blue Wave"));
  s.Row(MenuItem('F', "Flag your mail as read after sending"));
  s.Row(MenuItem('O', "Own messages in packet"));
  s.Row(MenuItem('Y', "Your mail from every area"));
  s.Row(MenuItem('Z', "Zero-message packets"));
  s.Row(MenuItem('V', "Verify before sending a packet"));
  s.Row(MenuItem('E', "Extended (QWKE) packets: names in full"));
  s.Row(MenuItem('H', "HEADERS.DAT: full headers and threads"));
  s.Row(MenuItem('U', "UTF-8 characters for your terminal"));
  s.Row(MenuItem('D', "Display your settings"));
  s.Row(MenuItem('Q', "Quit to the main menu"));
  s.Bottom();
  s.Prompt(Text(" Option: ", 14) + Text("", 15));
  s.AddTo(out, "JOL-CFG");
}

void Welcome(const SampleSystem& system, std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Title("Welcome to " + system.bbs_name);
  s.Row(system.location + "  -  " + system.phone, 11);
  s.Row("Sysop: " + system.sysop, 11);
  s.Row(Text("", 7));
  s.Row("Two lines, 28.8k and 14.4k, open around the clock.");
  s.Row("Echomail from FidoNet, SciNet and StoryNet.");
  s.Row("Read your mail offline and send the replies back");
  s.Row("with your next call.");
  s.Bottom();
  s.AddTo(out, "WELCOME");
}

void News(const SampleSystem& system, std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Title("News from the Sysop");
  const auto dated = [&](int days_before, const std::string& text) {
    // Dates count back from the demo call, so the news keeps its age relative to that call if the
    // call moves. The cast makes the multiplication run in SampleMinute's arithmetic.
    const SampleMinute when =
        system.demo_call - static_cast<SampleMinute>(days_before) * kMinutesPerDay;
    s.Row(Text("  " + DateMmDdYy(when) + "  ", 10) + Text(text, 7));
  };
  dated(2, "Offline mail door installed: try it!");
  dated(9, "Line one upgraded to 28.8k.");
  dated(16, "File areas sorted, old uploads moved.");
  dated(30, "New echo: Amateur Radio, from SciNet.");
  s.Bottom();
  s.AddTo(out, "NEWS");
}

void Goodbye(const SampleSystem& system, std::vector<DisplayFile>* out) {
  // Not cleared, so what the caller was last reading stays on the screen above the farewell.
  Screen s(false);
  s.Line(Text("", 7));
  s.Line(Text("  Thanks for calling ", 11) + Text(system.bbs_name, 15) + Text("!", 11));
  s.Line(Text("  Replies you upload go out with tonight's mail run.", 3));
  s.Line(Text("", 7));
  // The shading mirrors itself around the text. Each group of eight blocks becomes eight tildes in
  // the plain form, which keeps both forms equally wide.
  s.Raw("  " + Color(4) + "\xB0\xB1\xB2\xDB" + Color(12) + "\xDB\xB2\xB1\xB0" + Color(7) +
            " See you soon " + Color(12) + "\xB0\xB1\xB2\xDB" + Color(4) + "\xDB\xB2\xB1\xB0" +
            std::string(kCrLf),
        "  ~~~~~~~~ See you soon ~~~~~~~~" + std::string(kCrLf));
  s.AddTo(out, "GOODBYE");
}

void Rules(std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Title("Bulletin 1: House Rules");
  s.Row("1. Use your real name. Handles are not allowed.");
  s.Row("2. Keep the echoes on topic; read each echo's rules.");
  s.Row("3. Private Mail is for users of this board only.");
  s.Row("4. No commercial messages outside the For Sale area.");
  s.Row("5. Upload what you download: the ratio is 1 to 10.");
  s.Row("6. Be nice. The sysop has a delete key.");
  s.Bottom();
  // The title's bulletin number is the array index plus one, so reordering kBulletinNames would
  // put this text under the wrong name.
  s.AddTo(out, kBulletinNames[0]);
}

void AreaList(const SampleSystem& system, std::vector<DisplayFile>* out) {
  Screen s(true);
  s.Title("Bulletin 2: Message Areas");
  for (const SampleArea& a : system.areas) {
    // Any type other than echomail and netmail is listed as local.
    const char* kind = a.type == kAreaEchomail ? "Echo" : a.type == kAreaNetmail ? "Net " : "Local";
    std::string number = std::to_string(a.number);
    // Right-aligns the number in three columns: 7 gets two spaces, 42 gets one. It must have at
    // most three digits, because the count is unsigned.
    number.insert(0, 3 - number.size(), ' ');
    s.Row(Text("  " + number + "  ", 14) + Text(std::string(kind) + "  ", 10) + Text(a.name, 7));
  }
  s.Bottom();
  s.AddTo(out, kBulletinNames[1]);
}

std::string HelpFile(const SampleSystem& system) {
  // Entries carry no line ends, as the loop below adds them; an empty entry becomes a blank line,
  // and the last one sets off the closing question.
  static constexpr const char* kLines[] = {
      "JOLTO OFFLINE MAIL DOOR - HELP",
      "==============================",
      "",
      "The door packs the new messages of the areas you choose into one QWK",
      "packet (or Blue Wave packet), which your offline reader opens. Write your",
      "replies offline, and upload the reply packet (the .REP file, or the .NEW",
      "file of a Blue Wave reader) the next time you call.",
      "",
      "MAIN MENU",
      "  D  Download a packet of new mail",
      "  U  Upload a reply packet",
      "  A  Upload, then download, without stopping in between",
      "  C  Packet options: extras, limits, protocol, archiver, packet type",
      "  S  Select message areas; you may also move an area's pointer",
      "  R  Reset the last-read pointers of all your areas",
      "  I  Put this help file into your next packet",
      "  G  Log off",
      "  Q  Return to the BBS",
      "",
      "CHANGING SETTINGS FROM YOUR READER",
      "Address a reply to JOLTO (or QMAIL, MARKMAIL...) in an area, with one of",
      "these commands as its subject:",
      "  ADD            take this area",
      "  ADD 1234       take it, starting after message 1234",
      "  ADD -50        take it, starting with its last 50 messages",
      "  DROP           leave this area",
      "  RESET 1234     move this area's pointer to message 1234",
      "  FILES ON/OFF   new files list",
      "  BLTS ON/OFF    bulletins",
      "  WELCOME ON/OFF welcome, news and goodbye screens",
      "With the subject CONFIG, each line of the message is one command:",
      "  ADD 12   DROP 12   RESET 12 1234   MAXNUMBER 50   PROTOCOL Z   PACKER Z",
      "",
  };
  std::string text;
  for (const char* l : kLines) {
    text += l;
    text += kCrLf;
  }
  text += "Questions? Leave a message to " + system.sysop + " in General Chit-Chat.";
  text += kCrLf;
  return text;
}

}  // namespace

std::vector<DisplayFile> MakeDisplayFiles(const SampleSystem& system) {
  std::vector<DisplayFile> files;
  OpeningScreen(system, &files);
  MainMenu(system, &files);
  OptionsMenu(&files);
  Welcome(system, &files);
  News(system, &files);
  Goodbye(system, &files);
  Rules(&files);
  AreaList(system, &files);
  // Added directly rather than through AddTo, as it has no colours and needs no .ANS and .ASC
  // pair. Names in the list must stay unique.
  files.push_back({"JOLTO.HLP", HelpFile(system)});
  return files;
}

}  // namespace jolto::mkbbs
