// The main menu's items and what each opens.
#include "editor/main_menu.h"

#include "editor/conference_screens.h"
#include "editor/main_config_form.h"
#include "editor/protocol_screens.h"
#include "editor/toolkit/pick_list.h"
#include "editor/toolkit/window.h"
#include "editor/user_screens.h"

namespace jolto {

namespace {

const tk::PickListLayout kMenu{"Jolto Config Menu", tk::Rect{25, 6, 65, 20}, 40, false, false};

// The action is a plain function pointer, so the lambdas in the table can capture nothing;
// whatever a screen needs has to reach it through the session.
struct MenuItem {
  const char* text;
  void (*open)(EditorSession&);  // null: Quit
};

// Lets the five Fast items differ only in the switch they name.
void FastSwitch(EditorSession& s, AreaSwitch which) {
  EditAreaSwitch(s.terminal, s.config, s.areas, which);
}

// The order here is the order on screen, and a choice is turned into an action by its position
// alone, so a label and its action move together.
const MenuItem kItems[] = {
    {"  Main Jolto Configuration", [](EditorSession& s) { EditMainConfig(s.terminal, s.config); }},
    {"  Message Conference Configuration",
     [](EditorSession& s) { EditConferences(s.terminal, s.config, s.areas); }},
    {"  Protocol Configuration", [](EditorSession& s) { EditProtocols(s.terminal, s.config); }},
    {"  Screen File Names", [](EditorSession& s) { EditScreenNames(s.terminal, s.config); }},
    {"  Select Active File Packers",
     [](EditorSession& s) { EditActivePackers(s.terminal, s.config); }},
    {"  Edit Jolto User File", [](EditorSession& s) { EditUsers(s); }},
    {"  Fast Ansi Option Config", [](EditorSession& s) { FastSwitch(s, AreaSwitch::kAllowAnsi); }},
    {"  Fast HiBit Option Config",
     [](EditorSession& s) { FastSwitch(s, AreaSwitch::kAllowHiBit); }},
    {"  Fast TagLine Option Config",
     [](EditorSession& s) { FastSwitch(s, AreaSwitch::kStripTagLines); }},
    {"  Fast TearLine Option Config",
     [](EditorSession& s) { FastSwitch(s, AreaSwitch::kKeepTearLine); }},
    {"  Fast Tag To Origin Option",
     [](EditorSession& s) { FastSwitch(s, AreaSwitch::kTagToOrigin); }},
    {"  Quit", nullptr},
};

}  // namespace

void RunMainMenu(EditorSession& session) {
  std::vector<std::string> texts;
  for (const MenuItem& item : kItems) texts.emplace_back(item.text);
  // Kept outside the loop and passed by address, so the position survives from one showing of the
  // menu to the next.
  int current = 1;
  for (;;) {
    tk::ClearScreen(session.terminal);
    std::optional<int> chosen = tk::PickOne(session.terminal, kMenu, texts, &current);
    if (!chosen) return;
    // Choices count from 1 and the table from 0: choice 6 takes kItems[5], the user file.
    const MenuItem& item = kItems[*chosen - 1];
    // Must come before the call below, since Quit has no function to call.
    if (item.open == nullptr) return;
    item.open(session);
  }
}

}  // namespace jolto
