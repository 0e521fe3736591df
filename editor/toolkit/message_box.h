// A framed window of text lines in the middle of the screen, over what is there: told to the
// sysop until he presses a key, or a question he answers with Y or N.
#pragma once

#include <string>
#include <vector>

#include "editor/toolkit/terminal.h"

namespace jolto::tk {

// Lines longer than the screen allows are cut; so are lines past the rows it holds.
void ShowMessage(Terminal& terminal, const std::string& title,
                 const std::vector<std::string>& lines);

// The last line asks; Y is true, N false (either case), every other key beeps.
bool AskYesNo(Terminal& terminal, const std::string& title, const std::vector<std::string>& lines);

}  // namespace jolto::tk
