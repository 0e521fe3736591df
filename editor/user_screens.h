// Main menu item 6: the list of door users and the form of one user's record, written back to
// Users.Jol as soon as the form is closed.
#pragma once

#include <string>
#include <vector>

#include "common/bbs_setup.h"
#include "common/user_file.h"
#include "editor/editor_session.h"
#include "editor/toolkit/terminal.h"

namespace jolto {

// Entry k-1 is the UserName of record k, for every whole record in the file; *cut_off gets the
// length of a last record cut short, which is left as it is.
std::vector<std::string> LoadUserNames(UserFile& users, uint64_t* cut_off = nullptr);

// The user list, then the form of the user chosen (or of a new user). A new record goes at the
// end of the file as it is then, after any record a door has added meanwhile, and the list is
// read again so every item stands for the record of its number.
void EditUsers(EditorSession& session);

// The form on the record; the name is stored in proper case by EditUsers.
void EditUser(tk::Terminal& terminal, const MessageAreas& areas, UserRecord& user);

// The text the form shows for LastUsed.
std::string LastUsedText(uint32_t last_used);

}  // namespace jolto
