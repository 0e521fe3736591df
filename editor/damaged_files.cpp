// The damage windows' texts.
#include "editor/damaged_files.h"

#include <array>

#include "editor/toolkit/message_box.h"
#include "editor/toolkit/window.h"

namespace jolto {

namespace {

// How many values out of range a window lists before it only counts the rest.
constexpr size_t kListed = 8;

// Appends to lines already begun. With 32 values it adds eight and then "and 24 more."; with
// exactly eight there is no closing count, and with none nothing is added.
void AddListed(const std::vector<std::string>& values, std::vector<std::string>* lines) {
  for (size_t i = 0; i < values.size() && i < kListed; ++i) lines->push_back("  " + values[i]);
  if (values.size() > kListed) {
    lines->push_back("  and " + std::to_string(values.size() - kListed) + " more.");
  }
}

}  // namespace

// The two checks are independent: with both kinds of damage the Users.Jol window comes first, then
// the one for Config.Jol.
void TellLoadedDamage(tk::Terminal& terminal, uint64_t users_cut_off,
                      const std::vector<std::string>& config_out_of_range) {
  if (users_cut_off > 0) {
    tk::ClearScreen(terminal);
    tk::ShowMessage(terminal, "Users.Jol",
                    {"Users.Jol ends in " + std::to_string(users_cut_off) +
                         " bytes of a record cut short (a full disk or a crash?).",
                     "They are left as they are; the next user added is written over them.", "",
                     "Press any key"});
  }
  if (!config_out_of_range.empty()) {
    std::vector<std::string> lines = {
        "Config.Jol holds " + std::to_string(config_out_of_range.size()) + " values out of range:"};
    AddListed(config_out_of_range, &lines);
    lines.push_back("");
    lines.push_back("You are asked before Config.Jol is written.");
    lines.push_back("Press any key");
    tk::ClearScreen(terminal);
    tk::ShowMessage(terminal, "Config.Jol", lines);
  }
}

bool ConfirmConfigSave(tk::Terminal& terminal, size_t held_out_of_range,
                       const ConfigRecord& config) {
  // The count from loading decides whether to ask, so the question comes even if every value has
  // since been put right.
  if (held_out_of_range == 0) return true;
  std::array<uint8_t, ConfigRecord::kSize> bytes{};
  config.Encode(bytes.data());
  // The check runs on the encoded bytes, which are what a save would write, not on those loaded.
  // Decoding and encoding can itself mend a value: a yes/no byte of 37 reads as Y and is encoded
  // as 1, so 32 values at loading may be 31 here without any edit.
  const std::vector<std::string> still = ConfigValuesOutOfRange(bytes.data());
  std::vector<std::string> lines = {
      "Config.Jol held " + std::to_string(held_out_of_range) +
      " values out of range when it was loaded; " +
      (still.empty() ? std::string("none is now.") : std::to_string(still.size()) + " are still:")};
  AddListed(still, &lines);
  lines.push_back("");
  lines.push_back("Write Config.Jol as it stands (Y), or leave it as it was (N)?");
  tk::ClearScreen(terminal);
  // The answer goes back to the caller, which does the writing; nothing is saved here.
  return tk::AskYesNo(terminal, "Config.Jol", lines);
}

}  // namespace jolto
