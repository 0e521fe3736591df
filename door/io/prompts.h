// The door's questions in their fixed shapes: yes or no with the current value as the default,
// a number within limits, one key out of a set, a pause until Enter, the countdown before a
// log-off; and the menus' two kinds of lines. Every wait checks carrier, time and inactivity
// through the caller's I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_file.h"
#include "door/io/caller_io.h"

namespace jolto {

std::string YesNoText(bool value);

// A fresh screen for what follows: cleared for an ANSI caller, below two blank lines for the
// others.
void NewPage(CallerIo& io);

// On a cleared screen (two line ends for a caller without ANSI). With mode kAsk the caller
// answers Y, N or Enter (the value as it was); any other mode says the sysop does not allow the
// change and leaves *value as it is. Off line *value stays as it was.
void AskYesNo(CallerIo& io, std::string_view question, bool* value, ChoiceMode mode);
// The same where the cursor stands, without clearing the screen.
void AskYesNoHere(CallerIo& io, std::string_view question, bool* value, ChoiceMode mode);

// Asks until the answer is a number from minimum to maximum, or Enter for the default; off line
// the default.
int32_t AskNumber(CallerIo& io, std::string_view question, int32_t minimum, int32_t maximum,
                  int32_t default_value);

// One key of keys, upper-cased (a CR in keys stands for Enter); 0 when the caller went off line.
uint8_t WaitChoice(CallerIo& io, std::string_view keys);
// WaitChoice, then, when the caller answered, the output still queued for him thrown away (the
// answer cut the menu short) and, when the BBS asks for it, a short break on the line.
uint8_t WaitHotKey(CallerIo& io, std::string_view keys);

// "Press Enter to Continue", and every key but Enter ignored.
void PressEnter(CallerIo& io);

// Ten seconds counted down on one line before the caller is logged off. True when the caller
// aborted the log-off with Esc; false when the count ran out, the caller pressed "!" or went off
// line.
bool LogoffCountdown(CallerIo& io);

// A label in light green and its value in light cyan, as one line.
void ShowSetting(CallerIo& io, std::string_view label, std::string_view value);
// "(K)" and the text of one menu choice, without the line end.
void ShowChoice(CallerIo& io, char key, std::string_view text);

}  // namespace jolto
