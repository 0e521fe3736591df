// The prompts.
#include "door/io/prompts.h"

#include <charconv>

#include "common/text.h"

namespace jolto {

namespace {

// Puts questions to the caller and turns his keys into values. One-key questions run through
// WaitHotKey into WaitChoice, which does the waiting; numbers come in as an edited line and are
// parsed strictly. OnlineFlag, read through the CallerIo, ends the number loop and the countdown,
// so a lost caller yields a default, 0 or false and not an endless wait.
constexpr uint32_t kAnswerPauseMs = 500;
constexpr uint32_t kBreakMs = 150;
constexpr uint32_t kAfterBreakMs = 100;
constexpr size_t kNumberDigits = 5;
constexpr uint32_t kCountdownStepMs = 1000;
constexpr uint8_t kEsc = 27;

// Enter and a lost call (key 0) both match neither test, so the old value stands and is what gets
// echoed.
void AskYesNoFrom(CallerIo& io, std::string_view question, bool* value, ChoiceMode mode) {
  if (mode == ChoiceMode::kAsk) {
    io.SendStr(std::string(question) + (*value ? " (Yes/No/Enter=Yes): " : " (Yes/No/Enter=No): "));
    const uint8_t key = WaitHotKey(io, "YN\r");
    if (key == 'Y') *value = true;
    if (key == 'N') *value = false;
    io.SendLine(YesNoText(*value));
  } else {
    io.SendLine("Sysop does not allow changing this option");
    io.PauseMs(kAnswerPauseMs);
  }
  io.SendNewLine();
  io.PauseMs(kAnswerPauseMs);
}

// A whole decimal number, with an optional sign, that fits.
bool ParseNumber(const std::string& text, int32_t* n) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars reads a minus but not a plus, so a plus is stepped over first. A lone "+" then
  // leaves nothing and is refused, and "4a" fails because parsing stops before the end.
  if (begin != end && *begin == '+') ++begin;
  auto [stop, err] = std::from_chars(begin, end, *n);
  return begin != end && err == std::errc() && stop == end;
}

}  // namespace

std::string YesNoText(bool value) {
  return value ? "Yes" : "No";
}

void NewPage(CallerIo& io) {
  if (io.UsesAnsi()) {
    io.ClearScreen();
  } else {
    io.SendNewLine();
    io.SendNewLine();
  }
}

void AskYesNo(CallerIo& io, std::string_view question, bool* value, ChoiceMode mode) {
  io.SetLineCount(0);
  NewPage(io);
  io.SendNewLine();
  io.SetColor(15);
  AskYesNoFrom(io, question, value, mode);
}

void AskYesNoHere(CallerIo& io, std::string_view question, bool* value, ChoiceMode mode) {
  io.SetLineCount(0);
  io.SendNewLine();
  io.SetColor(15);
  AskYesNoFrom(io, question, value, mode);
}

int32_t AskNumber(CallerIo& io, std::string_view question, int32_t minimum, int32_t maximum,
                  int32_t default_value) {
  while (io.State().OnlineFlag) {
    io.SendStr(std::string(question) + " (Enter) = " + NumberText(default_value) + " ? ");
    // The five characters include sign and blanks: of 123456 only 12345 is taken.
    const std::string answer = Trim(io.InputLine("", kNumberDigits), ' ');
    // Tested before the answer is looked at, so a line cut off by a hang-up is not taken for a
    // number.
    if (!io.State().OnlineFlag) break;
    if (answer.empty()) return default_value;
    int32_t n = 0;
    if (!ParseNumber(answer, &n)) {
      io.SendLine("Invalid numeric value");
    } else if (n < minimum) {
      io.SendLine("Must be larger or equal to " + NumberText(minimum));
    } else if (n > maximum) {
      io.SendLine("Must be less or equal to " + NumberText(maximum));
    } else {
      return n;
    }
    io.SendNewLine();
  }
  return default_value;
}

uint8_t WaitChoice(CallerIo& io, std::string_view keys) {
  io.ResetInactivity();
  uint8_t key = 0;
  while (io.WaitKey(&key, true)) {
    // Only the typed key is raised to upper case, so letters in keys must be capitals to match.
    key = static_cast<uint8_t>(UpperChar(static_cast<char>(key)));
    if (keys.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
  return 0;
}

uint8_t WaitHotKey(CallerIo& io, std::string_view keys) {
  const uint8_t key = WaitChoice(io, keys);
  // Only an answer cuts the menu short: a call that ended while it waited (the time, his
  // idleness) keeps what it said last for him.
  if (key == 0) return key;
  io.PurgeOutput();
  // Without a line there is nothing to send a break on. Otherwise the break lasts 150 ms, and
  // another 100 ms pass before any further output.
  if (io.Terminal().ClearWithBreak && io.Line() != nullptr) {
    io.Break(true);
    io.HoldMs(kBreakMs);
    io.Break(false);
    io.HoldMs(kAfterBreakMs);
  }
  return key;
}

void PressEnter(CallerIo& io) {
  io.SetLineCount(1);
  io.SendStr("Press Enter to Continue");
  io.ResetInactivity();
  uint8_t key = 0;
  // WaitKey turning false ends the loop too, so a lost caller does not hold the door here.
  while (io.WaitKey(&key, true) && key != 13) {
  }
  io.SendNewLine();
}

void ShowSetting(CallerIo& io, std::string_view label, std::string_view value) {
  io.SetColor(10);
  io.SendStr(label);
  io.SetColor(11);
  io.SendLine(value);
}

void ShowChoice(CallerIo& io, char key, std::string_view text) {
  io.SetColor(9);
  io.SendChar('(');
  io.SetColor(11);
  io.SendChar(static_cast<uint8_t>(key));
  io.SetColor(9);
  io.SendChar(')');
  io.SetColor(3);
  io.SendStr(text);
}

bool LogoffCountdown(CallerIo& io) {
  const DoorIoState& state = io.State();
  io.SetColor(15);
  io.SendNewLine();
  io.SendLine("Press (Esc) to abort (!) to hang-up now..");
  io.SendNewLine();
  uint8_t stop = 0;
  for (int n = 10; n >= 1 && stop == 0 && state.OnlineFlag; --n) {
    io.CheckOnline();
    io.SendStr(std::to_string(n) + "...");
    io.PauseMs(kCountdownStepMs);
    uint8_t key = 0;
    // One key is looked at per step, after its second has passed: x then Esc typed ahead aborts at
    // 9, not at 10.
    if (io.GetKey(&key) && (key == kEsc || key == '!')) stop = key;
  }
  // Comes before the Esc test, so a caller who has gone never counts as having aborted.
  if (!state.OnlineFlag) return false;
  if (stop == kEsc) {
    io.SendLine("Aborted...Returning to Jolto");
    return true;
  }
  // A full count has just shown "1...", so the 0 completes it; after "!" the count was cut short
  // and gets none.
  io.SendLine(stop == '!' ? "  Goodbye!" : "0  Goodbye!");
  return false;
}

}  // namespace jolto
