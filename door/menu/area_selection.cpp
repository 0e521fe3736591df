// Area selection and the pointer reset.
#include "door/menu/area_selection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "door/io/prompts.h"

namespace jolto {

namespace {

constexpr uint32_t kNotePauseMs = 500;
constexpr int kColumns = 3;
// Rows of a screen when the caller's screen length is not within kMinRows..kMaxRows.
constexpr int kMinRows = 10;
constexpr int kMaxRows = 23;
// Rows of the screen not taken by lines of areas.
constexpr int kRowsBesideList = 5;
// A cell is 23 characters and three spaces part it from the next.
constexpr int kColumnPitch = 26;
constexpr size_t kLabelWidth = 12;
constexpr size_t kLabelPartWidth = 16;
constexpr size_t kAreaDigits = 3;
constexpr size_t kPointerDigits = 5;
// Message numbers from 32767 up are not exported, so no pointer may reach them.
constexpr int32_t kPointerLimit = 32767;
constexpr std::string_view kAreaPrompt = "Enter Area Number or (N)ext (B)ack (A)gain (Q)uit? ";
// Wider than the prompt with three digits after it.
constexpr size_t kPromptBlankWidth = 56;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;

std::string Spaces(size_t n) {
  return std::string(n, ' ');
}

bool IsDigit(uint8_t key) {
  return key >= '0' && key <= '9';
}

// At most five digits, so the number always fits.
int32_t DigitsValue(const std::string& digits) {
  int32_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Backspace takes the last digit back.
void DropDigit(CallerIo& io, std::string* digits) {
  if (digits->empty()) return;
  digits->pop_back();
  io.SendStr("\b \b");
}

void AddDigit(CallerIo& io, uint8_t key, size_t max_digits, std::string* digits) {
  if (digits->size() >= max_digits) return;
  *digits += static_cast<char>(key);
  io.SendChar(key);
}

// Digits with echo until Enter; every other key is ignored. The caller may take his time over
// a number here: no inactivity check applies. False when the caller went off line first.
bool ReadDigits(CallerIo& io, size_t max_digits, std::string* digits) {
  uint8_t key = 0;
  while (io.WaitKey(&key, false)) {
    if (key == kEnter) return true;
    if (key == kBackspace) DropDigit(io, digits);
    if (IsDigit(key)) AddDigit(io, key, max_digits, digits);
  }
  return false;
}

// Wipes the rest of the line from the cursor: ANSI callers with a sequence, others with width
// spaces.
void WipeLine(CallerIo& io, size_t width) {
  if (io.UsesAnsi()) {
    io.ClearToEol();
  } else {
    io.SendStr(Spaces(width));
  }
}

// One S command: the list of the available areas and the page shown.
class AreaList {
 public:
  AreaList(CallerIo& io, const AreaSelection& selection) : io_(io), s_(selection) {
    for (int n = 1; n <= PerArea<bool>::kAreas; ++n) {
      if (s_.AreaAvailable[n]) areas_.push_back(n);
    }
    Measure();
  }

  void Run() {
    ShowPage();
    std::string digits;
    bool quit = false;
    CallerKey caller_key;
    while (!quit && io_.WaitCallerKey(&caller_key, false)) {
      if (caller_key.cursor != CursorKey::kNone) {
        if (digits.empty()) PageCursor(caller_key.cursor);
        continue;
      }
      const auto key = static_cast<uint8_t>(UpperChar(static_cast<char>(caller_key.ch)));
      if (key == kBackspace) {
        DropDigit(io_, &digits);
      } else if (key == kEnter) {
        if (!digits.empty()) ChooseArea(DigitsValue(digits));
        digits.clear();
      } else if (IsDigit(key)) {
        AddDigit(io_, key, kAreaDigits, &digits);
      } else if (digits.empty()) {
        // Letters count only while no number is being typed.
        quit = PageCommand(key);
      }
    }
  }

 private:
  // The page geometry for the caller's screen as it is now. When it has changed, the page shown
  // next is the one that holds the first area of the page shown last.
  void Measure() {
    const int reported = io_.WindowRows();
    const int length = reported != 0 ? reported : s_.ScreenLength;
    const int rows = length >= kMinRows && length <= kMaxRows ? length : kMaxRows;
    if (rows - kRowsBesideList == lines_) return;
    const int first = per_page_ > 0 ? First() : 0;
    lines_ = rows - kRowsBesideList;
    per_page_ = kColumns * lines_;
    pages_ = (static_cast<int>(areas_.size()) + per_page_ - 1) / per_page_;
    page_ = first / per_page_ + 1;
  }

  // Down and Up: the next or the previous page, where there is one.
  void PageCursor(CursorKey key) {
    if (key == CursorKey::kDown && page_ < pages_) {
      ++page_;
    } else if (key == CursorKey::kUp && page_ > 1) {
      --page_;
    } else {
      return;
    }
    ShowPage();
  }

  // A, B, N or Q; true when it ends the command.
  bool PageCommand(uint8_t key) {
    switch (key) {
      case 'A':
        break;
      case 'B':
        if (page_ == 1) return true;
        --page_;
        break;
      case 'N':
        if (page_ >= pages_) return true;
        ++page_;
        break;
      case 'Q':
        return true;
      default:
        return false;
    }
    ShowPage();
    return false;
  }

  // List index of the page's first area.
  int First() const { return per_page_ * (page_ - 1); }

  void ShowPage() {
    Measure();
    NewPage(io_);
    io_.SetLineCount(0);
    for (int line = 0; line < lines_; ++line) {
      for (int column = 0; column < kColumns; ++column) {
        const size_t at = static_cast<size_t>(First() + kColumns * line + column);
        if (at >= areas_.size()) break;
        SendCell(areas_[at]);
        if (column < kColumns - 1) io_.SendStr("   ");
      }
      io_.SendNewLine();
    }
    io_.SendNewLine();
    io_.SetColor(15);
    io_.SendStr(kAreaPrompt);
  }

  std::string Label(int n) const {
    const std::string& short_name = s_.Config.Area(n).ShortName;
    return short_name.empty() ? s_.BbsAreas.Area(n).AreaName.substr(0, kLabelWidth)
                              : short_name.substr(0, kLabelWidth);
  }

  // Marker, number and label in their colours (the colours go to ANSI callers only).
  void SendCell(int n) {
    io_.SetColor(15);
    io_.SendStr(s_.AreaSelected[n] ? " * " : "   ");
    io_.SetColor(10);
    io_.SendStr(PadLeft(NumberText(n), ' ', kAreaDigits) + " ");
    io_.SetColor(11);
    io_.SendStr(PadRight(Label(n), ' ', kLabelPartWidth));
  }

  // The area's marker on the page shown, when the area is on it; the cursor is left there.
  void PutMarker(int n) {
    const auto found = std::find(areas_.begin(), areas_.end(), n);
    const int k = static_cast<int>(found - areas_.begin()) - First();
    if (found == areas_.end() || k < 0 || k >= per_page_) return;
    const int row = k / kColumns + 1;
    const int column = k % kColumns * kColumnPitch + 2;
    io_.SendStr("\x1b[" + NumberText(row) + ";" + NumberText(column) + "f");
    io_.SendChar(s_.AreaSelected[n] ? '*' : ' ');
  }

  void ChooseArea(int32_t n) {
    io_.SendChar(kEnter);
    io_.SendStr(Spaces(kPromptBlankWidth));
    io_.SendChar(kEnter);
    if (n == 0) {
      ShowAreaNote(io_, "Area must be greater than zero");
    } else if (n > PerArea<bool>::kAreas) {
      ShowAreaNote(io_, "Area must be less than 201");
    } else if (!s_.AreaAvailable[n]) {
      ShowAreaNote(io_, "Invalid security for this area");
    } else if (!SwitchArea(n)) {
      return;
    }
    io_.SendChar(kEnter);
    io_.SendStr(kAreaPrompt);
  }

  // The question offers the area switched the other way; false when the caller went off line
  // before answering, which leaves the area as it was.
  bool SwitchArea(int n) {
    const bool was = s_.ActiveAreas.Contains(n);
    s_.ActiveAreas.Set(n, !was);
    const std::string question = "Receive " + NumberText(n) +
                                 (was ? " (Y)es,(N)o,(Enter)=No? " : " (Y)es,(N)o,(Enter)=Yes? ");
    io_.SendStr(question);
    const uint8_t key = WaitChoice(io_, "YN\r");
    if (key == 0) {
      s_.ActiveAreas.Set(n, was);
      return false;
    }
    if (key == 'Y') s_.ActiveAreas.Set(n, true);
    if (key == 'N') s_.ActiveAreas.Set(n, false);
    const bool on = s_.ActiveAreas.Contains(n);
    io_.SendStr(on ? "Yes" : "No ");
    s_.AreaSelected[n] = on;
    if (io_.UsesAnsi()) {
      io_.SendStr("\x1b[s");
      PutMarker(n);
      io_.SendStr("\x1b[u");
    }
    io_.PauseMs(kNotePauseMs);
    io_.SendChar(kEnter);
    if (io_.UsesAnsi()) {
      io_.ClearToEol();
    } else {
      io_.SendStr(Spaces(question.size() + 4));
      io_.SendChar(kEnter);
      ShowAreaNote(io_, "Note: * Display not updated unless you choose (A)gain");
    }
    if (on) AskAreaPointer(io_, n, s_.Pointers);
    return true;
  }

  CallerIo& io_;
  const AreaSelection& s_;
  std::vector<int> areas_;
  int page_ = 1;
  int lines_ = 0;
  int per_page_ = 0;
  int pages_ = 0;
};

}  // namespace

void SelectAreas(CallerIo& io, const AreaSelection& selection) {
  AreaList(io, selection).Run();
}

void SelectAreas(DoorRun& run) {
  DoorState& state = run.state;
  SelectAreas(run.io, {state.AreaAvailable,
                       state.AreaSelected,
                       {state.LastReadBase, state.LastReadNext},
                       run.user.ActiveAreas,
                       run.config,
                       run.areas,
                       run.exit_info.ExitUser.ScreenLength});
}

void ResetAllPointers(DoorRun& run) {
  DoorState& state = run.state;
  ResetAllPointers(run.io, state.StartHighMsg, run.exit_info.ExitUser.HighMsgRead,
                   state.AreaSelected, {state.LastReadBase, state.LastReadNext});
}

void ResetAllPointers(CallerIo& io, uint16_t start_high_msg, uint16_t high_msg_read,
                      const PerArea<bool>& area_selected, const LastReadPointers& pointers) {
  NewPage(io);
  io.SendNewLine();
  io.SetColor(15);
  io.SendLine("Changes LastRead Pointer in all Selected Msg Areas!");
  io.SendLine("Messages are numbered from 1 to " + NumberText(start_high_msg));
  io.SendNewLine();
  io.SendLine("Combined Read LastRead Pointer is Currently " + NumberText(high_msg_read));
  io.SendNewLine();
  io.SendStr("Enter Msg Number or Use (Enter) for No Change? ");
  std::string digits;
  if (!ReadDigits(io, kPointerDigits, &digits)) return;
  io.SendNewLine();
  io.SendNewLine();
  if (digits.empty()) {
    io.SendLine("Message Pointers Not Changed");
    io.SendNewLine();
  } else {
    // A message base past 32766 messages still gets no pointer from there up.
    const int32_t highest = std::min<int32_t>(start_high_msg, kPointerLimit - 1);
    const int32_t n = DigitsValue(digits);
    if (n == 0 || n > highest) {
      io.SendLine("Message pointer must be between 1 and " + NumberText(highest));
    } else {
      for (int area = 1; area <= PerArea<bool>::kAreas; ++area) {
        if (!area_selected[area]) continue;
        pointers.Base[area] = static_cast<uint16_t>(n);
        pointers.Next[area] = static_cast<uint16_t>(n);
      }
      io.SendLine("Message Pointers set to " + NumberText(n));
    }
  }
  PressEnter(io);
}

void AskAreaPointer(CallerIo& io, int area, const LastReadPointers& pointers) {
  io.SendChar(kEnter);
  const std::string question =
      "Reset Last-Read Msg Pointer to Msg Number (Enter)=" + NumberText(pointers.Next[area]) + "? ";
  io.SendStr(question);
  std::string digits;
  if (!ReadDigits(io, kPointerDigits, &digits)) return;
  io.SendChar(kEnter);
  WipeLine(io, question.size() + 5);
  if (digits.empty()) return;
  const int32_t n = DigitsValue(digits);
  if (n < kPointerLimit) {
    pointers.Base[area] = static_cast<uint16_t>(n);
    pointers.Next[area] = static_cast<uint16_t>(n);
  } else {
    ShowAreaNote(io, "Message pointer must be less than 32767");
  }
}

void ShowAreaNote(CallerIo& io, std::string_view text) {
  io.SendStr(text);
  io.PauseMs(kNotePauseMs);
  io.SendChar(kEnter);
  WipeLine(io, text.size());
}

}  // namespace jolto
