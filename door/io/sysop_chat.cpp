// The chat's line rules.
#include "door/io/sysop_chat.h"

#include <string>

#include "door/console/local_key.h"
#include "door/io/prompts.h"

namespace jolto {

namespace {

constexpr int kLineWidth = 80;
// A blank at or past this column starts a new line instead, so words are not cut.
constexpr int kWrapColumn = 66;
constexpr uint8_t kSysopColour = 11;
constexpr uint8_t kCallerColour = 10;

class ChatLine {
 public:
  explicit ChatLine(CallerIo& io) : io_(io) {}

  void Typed(uint8_t c, uint8_t colour) {
    switch (c) {
      case 8:
        if (column_ > 0) {
          io_.SendChar(8);
          io_.SendChar(' ');
          io_.SendChar(8);
          --column_;
        }
        break;
      case ' ':
        if (column_ < kWrapColumn) {
          io_.SendChar(' ');
          ++column_;
        } else {
          NewLine();
        }
        break;
      case 13:
        NewLine();
        break;
      default:
        if (column_ >= kLineWidth) NewLine();
        io_.SetColor(colour);
        io_.SendChar(c);
        ++column_;
        break;
    }
  }

 private:
  void NewLine() {
    io_.SendChar(13);
    io_.SendChar(10);
    column_ = 0;
  }

  CallerIo& io_;
  // Shared by both sides.
  int column_ = 0;
};

}  // namespace

void SysopChat(CallerIo& io, SysopSide& sysop) {
  // Drawn again when the chat is over, so the caller finds the screen he left.
  const std::string shown = io.ShownScreen();
  io.SetLineCount(1);
  NewPage(io);
  io.SendLine("Chat With Sysop Started");
  io.SendNewLine();
  ChatLine line(io);
  LocalConsole& console = io.console();
  bool ended = false;
  // The carrier, and also the sysop's hang-up key and a hang-up signal, which a pseudo-terminal
  // or a pipe would not show as a carrier lost: those only clear OnlineFlag.
  while (!ended && io.CheckOnline() && io.State().OnlineFlag) {
    bool typed = false;
    if (console.KeyWaiting()) {
      if (std::optional<LocalKey> key = console.ReadKey()) {
        typed = true;
        if (key->ch == 0) {
          if (key->scan != kScanAltC) sysop.SysopKey(key->scan);
        } else if (key->ch == 27) {
          ended = true;
        } else {
          line.Typed(key->ch, kSysopColour);
        }
      }
    }
    CallerKey key;
    if (!ended && io.GetLineKey(&key)) {
      typed = true;
      // Only the sysop ends a chat; the caller's cursor keys move nothing here.
      if (key.cursor == CursorKey::kNone && key.ch != 27) line.Typed(key.ch, kCallerColour);
    }
    if (!typed) io.Wait(CallerIo::kMaxWaitMs);
  }
  io.SendNewLine();
  io.SendNewLine();
  io.SendLine("Chat is now over");
  io.SendNewLine();
  NewPage(io);
  io.Redraw(shown);
}

}  // namespace jolto
