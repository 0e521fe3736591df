// The ANSI interpreter as a table: the mode and the class of the byte choose an action and the
// next mode, so every pair of the two is decided in one place.
#include "door/console/ansi_interpreter.h"

#include <utility>

#include "common/cp437.h"

namespace jolto {
namespace {

enum ByteClass : uint8_t { kEscByte, kBracket, kDigitByte, kSemicolon, kFinal, kOtherByte };
constexpr int kByteClasses = 6;

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  classes.fill(kOtherByte);
  classes[0x1B] = kEscByte;
  classes['['] = kBracket;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kDigitByte;
  classes[';'] = kSemicolon;
  for (char c : std::string_view("ABCDHfJKmsu")) classes[static_cast<uint8_t>(c)] = kFinal;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClass = MakeByteClasses();

// Bytes that plain text simply draws: neither ESC nor one of the screen's control characters.
constexpr std::array<bool, 256> MakeDrawn() {
  std::array<bool, 256> drawn{};
  drawn.fill(true);
  for (char c : std::string_view("\x1b\a\b\n\r")) drawn[static_cast<uint8_t>(c)] = false;
  return drawn;
}
constexpr std::array<bool, 256> kDrawn = MakeDrawn();

}  // namespace

const AnsiInterpreter::Transition& AnsiInterpreter::Step(Mode mode, uint8_t c) {
  using A = Action;
  using M = Mode;
  // Columns: ESC, "[", digit, ";", final letter, anything else.
  static constexpr Transition kTable[3][kByteClasses] = {
      // Plain text: ESC starts a sequence, everything else is text.
      {{A::kNone, M::kEscape},
       {A::kPrint, M::kText},
       {A::kPrint, M::kText},
       {A::kPrint, M::kText},
       {A::kPrint, M::kText},
       {A::kPrint, M::kText}},
      // After ESC: "[" opens the parameters; a second ESC shows the first and may start a
      // sequence itself; anything else shows the ESC with it.
      {{A::kPrintEsc, M::kEscape},
       {A::kStart, M::kParams},
       {A::kPrintEscAnd, M::kText},
       {A::kPrintEscAnd, M::kText},
       {A::kPrintEscAnd, M::kText},
       {A::kPrintEscAnd, M::kText}},
      // Reading parameters: an unknown byte drops the sequence and is not shown either.
      {{A::kPrintEscBracket, M::kEscape},
       {A::kNone, M::kText},
       {A::kDigit, M::kParams},
       {A::kNextParam, M::kParams},
       {A::kDispatch, M::kText},
       {A::kNone, M::kText}},
  };
  return kTable[static_cast<int>(mode)][kByteClass[c]];
}

void AnsiInterpreter::AnsiReset() {
  mode_ = Mode::kText;
  bold_ = 0;
  blink_ = 0;
  foreground_ = 7;
  background_ = 0;
  saved_column_ = 0;
  saved_row_ = 0;
}

void AnsiInterpreter::AnsiWrite(std::string_view bytes) {
  // A big screen file is mostly runs of plain text: each goes to the screen whole, the rest
  // through the table a byte at a time.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = p + bytes.size();
  while (p < end) {
    if (mode_ == Mode::kText && kDrawn[*p]) {
      const uint8_t* run = p;
      while (p < end && kDrawn[*p]) ++p;
      screen_.WriteDrawn(run, static_cast<size_t>(p - run));
    } else {
      AnsiWrite(*p++);
    }
  }
}

void AnsiInterpreter::AnsiWrite(uint8_t c) {
  const Transition& t = Step(mode_, c);
  mode_ = t.next;
  switch (t.action) {
    case Action::kNone:
      break;
    case Action::kPrint:
      screen_.Write(c);
      break;
    case Action::kPrintEsc:
      screen_.Write(0x1B);
      break;
    case Action::kPrintEscAnd:
      screen_.Write(0x1B);
      screen_.Write(c);
      break;
    case Action::kPrintEscBracket:
      screen_.Write(0x1B);
      screen_.Write('[');
      break;
    case Action::kStart:
      params_.fill(0);
      param_index_ = 0;
      break;
    case Action::kDigit: {
      uint8_t& p = params_[static_cast<size_t>(param_index_)];
      p = static_cast<uint8_t>(p * 10 + (c - '0'));  // kept to 8 bits: it wraps above 255
      break;
    }
    case Action::kNextParam:
      // Parameters past the tenth each take the tenth's place in turn.
      if (param_index_ < kMaxParams - 1) {
        ++param_index_;
      } else {
        params_[kMaxParams - 1] = 0;
      }
      break;
    case Action::kDispatch:
      Dispatch(c);
      break;
  }
}

void AnsiInterpreter::StepCursor(int dx, int dy, int count) {
  for (int i = 0; i < count; ++i) screen_.GotoXY(screen_.WhereX() + dx, screen_.WhereY() + dy);
}

void AnsiInterpreter::Dispatch(uint8_t final_byte) {
  const uint8_t p1 = params_[0];
  const uint8_t p2 = params_[1];
  const int count = p1 == 0 ? 1 : p1;
  switch (final_byte) {
    case 'A':
      StepCursor(0, -1, count);
      break;
    case 'B':
      StepCursor(0, 1, count);
      break;
    case 'C':
      StepCursor(1, 0, count);
      break;
    case 'D':
      StepCursor(-1, 0, count);
      break;
    case 'H':
    case 'f':
      screen_.GotoXY(p2 == 0 ? 1 : p2, p1 == 0 ? 1 : p1);
      break;
    case 'J':
      if (p1 == 2) {
        ApplyColours();
        screen_.ClrScr();
      }
      break;
    case 'K':
      screen_.ClrEol();
      break;
    case 'm':
      for (int i = 0; i <= param_index_; ++i)
        SelectGraphicRendition(params_[static_cast<size_t>(i)]);
      ApplyColours();
      break;
    case 's':
      saved_column_ = static_cast<uint8_t>(screen_.WhereX());
      saved_row_ = static_cast<uint8_t>(screen_.WhereY());
      break;
    case 'u':
      screen_.GotoXY(saved_column_, saved_row_);
      break;
    default:
      break;
  }
}

void AnsiInterpreter::SelectGraphicRendition(uint8_t p) {
  if (p >= 30 && p <= 37) {
    foreground_ = static_cast<uint8_t>(PcColour(p - 30));
  } else if (p >= 40 && p <= 47) {
    background_ = static_cast<uint8_t>(PcColour(p - 40));
  } else {
    switch (p) {
      case 0:
        bold_ = 0;
        blink_ = 0;
        foreground_ = 7;
        background_ = 0;
        break;
      case 1:
        bold_ = 8;
        break;
      case 4:
        foreground_ = 1;  // underline is shown as blue
        break;
      case 5:
        blink_ = 128;
        break;
      case 7:
        std::swap(foreground_, background_);
        break;
      case 8:
        foreground_ = 0;
        background_ = 0;
        break;
      default:
        break;
    }
  }
}

void AnsiInterpreter::ApplyColours() {
  // The text colour: foreground v mod 16 and the blink bit from v >= 128, background kept; then
  // the background's three bits, foreground and blink kept.
  const int v = blink_ + foreground_ + bold_;
  uint8_t attr = screen_.TextAttr();
  attr = static_cast<uint8_t>((attr & 0x70) | (v & 0x0F) | (v >= 128 ? 0x80 : 0));
  attr = static_cast<uint8_t>((attr & 0x8F) | ((background_ & 7) << 4));
  screen_.SetTextAttr(attr);
}

}  // namespace jolto
