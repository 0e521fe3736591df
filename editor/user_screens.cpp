// The user list and the user form.
#include "editor/user_screens.h"

#include <array>

#include "common/text.h"
#include "editor/area_lists.h"
#include "editor/toolkit/entry_form.h"
#include "editor/toolkit/pick_list.h"
#include "editor/toolkit/window.h"

namespace jolto {

namespace {

using tk::FieldLayout;
using tk::LetterValue;
using tk::NumberValue;
using tk::OpenerValue;
using tk::TextValue;
using tk::YesNoValue;

// Three cells of 24 fit the 74 columns, over at most 15 rows. The window shrinks to what the items
// need: 5 items take 2 rows, so it ends at row 9.
const tk::PickListLayout kUserList{"Jolto Users", tk::Rect{3, 8, 76, 22}, 24, true, true};

// Item k is user record k, and the extra last item, one past the names, is the one EditUsers takes
// as a request for a new user.
std::vector<std::string> UserItems(const std::vector<std::string>& names) {
  std::vector<std::string> items;
  for (size_t k = 1; k <= names.size(); ++k) {
    std::string number = NumberText(static_cast<int32_t>(k));
    // Past 999 users the number fills its four places; a blank still parts it from the name.
    if (number.size() >= 4) number += ' ';
    items.push_back(PadRight(number, ' ', 4) + names[k - 1]);
  }
  items.push_back("------- New -------");
  return items;
}

// A yes/no field on one bit of UserFlags instead of a bool of its own, hence the null pointer. It
// points into u, which must outlive the form.
YesNoValue UserBit(UserRecord& u, uint8_t bit) {
  return YesNoValue{nullptr, &u.UserFlags, bit};
}

OpenerValue ListOpener(std::function<void()> open) {
  return OpenerValue{std::move(open), [] { return std::string("*"); }};
}

// Compares the records as encoded, so only a difference that reaches the encoded bytes counts as a
// change.
bool SameRecord(const UserRecord& a, const UserRecord& b) {
  std::array<uint8_t, UserRecord::kSize> a_bytes;
  std::array<uint8_t, UserRecord::kSize> b_bytes;
  a.Encode(a_bytes.data());
  b.Encode(b_bytes.data());
  return a_bytes == b_bytes;
}

}  // namespace

// Keeps the order of the records read, since EditUsers uses a name's place in the list, counted
// from 1, as its record number.
std::vector<std::string> LoadUserNames(UserFile& users, uint64_t* cut_off) {
  std::vector<std::string> names;
  for (const UserRecord& record : users.ReadAllUserRecords(cut_off)) {
    names.push_back(record.UserName);
  }
  return names;
}

// The two special values are tested first, as they stand for states and not for dates.
std::string LastUsedText(uint32_t last_used) {
  if (last_used == UserRecord::kNeverUsed) return "Has Not Used Jolto Yet";
  if (last_used == UserRecord::kDeleted) return " * * Deleted * * ";
  return "Last Used Jolto on " + DateText(last_used);
}

// Alternates between the list and the form until the list is quit. Each round rebuilds the items
// from session.user_names, so that vector has to be kept in step with the file after every write.
void EditUsers(EditorSession& session) {
  int current = 1;
  for (;;) {
    // Needed each round: the form was drawn over the screen, and the fitted list may cover less of
    // it.
    tk::ClearScreen(session.terminal);
    std::optional<int> chosen =
        tk::PickOne(session.terminal, kUserList, UserItems(session.user_names), &current);
    if (!chosen) return;
    auto k = static_cast<uint32_t>(*chosen);
    // With 12 users the list has 13 items, and choosing 13 means a new one.
    bool is_new = k > session.user_names.size();
    UserRecord user = is_new ? MakeNewUser(session.config, "") : session.users.ReadUserRecord(k);
    const UserRecord before = user;
    EditUser(session.terminal, session.areas, user);
    // A record only looked at is not written back: the caller may have ended his call on another
    // line meanwhile, and the door's write of his record would be undone.
    if (!is_new && SameRecord(user, before)) continue;
    // Done after the comparison, so a name stored in other casing does not by itself cause a
    // write.
    user.UserName = ProperCase(user.UserName);
    if (is_new) {
      // The new record's number becomes the current item, so the list comes back with the new user
      // highlighted. A new user is added however the form was left, even with nothing typed.
      current = static_cast<int>(session.users.AddEditorRecord(user));
      session.user_names = LoadUserNames(session.users);
    } else {
      session.users.WriteUserRecord(k, user);
      session.user_names[k - 1] = user.UserName;
    }
  }
}

// Edits u in place and writes nothing to the file; saving is left to the caller. Rows and columns
// in the tables count from 1 inside the window, so the name field at row 2, column 15 stands at
// screen row 7, column 17.
void EditUser(tk::Terminal& terminal, const MessageAreas& areas, UserRecord& u) {
  tk::FormLayout form;
  form.title = "Jolto User Configuration";
  form.window = tk::Rect{3, 6, 77, 20};
  // What the door makes of each mail type, beneath its field.
  form.texts = {{8, 4, LastUsedText(u.LastUsed)}, {13, 48, "1=QWK 2=Text 3=Blue Wave"}};
  // A new user's letters are blank: no choice made yet, which the door understands.
  form.fields = {
      FieldLayout{"User Name:", 2, 4, 2, 15, std::string(35, 'X'), 35, TextValue{&u.UserName}},
      FieldLayout{"Protocol:", 2, 53, 2, 63, "A", 1, LetterValue{&u.ProtocolChar, 'A', 'Z', true}},
      FieldLayout{"Packer:", 2, 66, 2, 74, "A", 1, LetterValue{&u.PackerChar, 'A', 'Z', true}},
      FieldLayout{"Maximum Msgs:", 4, 4, 4, 18, "99999", 5, NumberValue{&u.MaxMsgs, 1, 2000}},
      FieldLayout{"Maximum Msgs Per Conference:", 4, 28, 4, 57, "999", 3,
                  NumberValue{&u.MaxMsgsPerConf, 1, 999}},
      FieldLayout{"Send Screens:", 6, 4, 6, 18, "Y", 1, YesNoValue{&u.WantScreens}},
      FieldLayout{"Send Bulletins:", 6, 23, 6, 39, "Y", 1, YesNoValue{&u.WantBulletins}},
      FieldLayout{"New Files List:", 6, 46, 6, 62, "Y", 1, YesNoValue{&u.WantNewFiles}},
      FieldLayout{"Recv Own Msgs:", 8, 46, 8, 61, "Y", 1, YesNoValue{&u.RecvOwnMsgs}},
      FieldLayout{"Active Conferences:", 10, 4, 10, 24, "X", 1,
                  ListOpener([&] { PickAreas(terminal, areas, u.ActiveAreas); })},
      FieldLayout{"Net Status Networks:", 10, 34, 10, 55, "X", 1,
                  ListOpener([&] { PickNetworks(terminal, u.NetStatusNetworks); })},
      FieldLayout{"Flag Mail As Read:", 12, 4, 12, 23, "Y", 1, YesNoValue{&u.FlagMailAsRead}},
      FieldLayout{"Rcv All Your Mail:", 12, 26, 12, 45, "Y", 1,
                  UserBit(u, UserRecord::kScanAllAreas)},
      FieldLayout{"Mail Type:", 12, 48, 12, 60, "9", 1, NumberValue{&u.MailType, 1, 9}},
      FieldLayout{"Rcv Zero Msg Pkts:", 14, 4, 14, 23, "Y", 1,
                  UserBit(u, UserRecord::kRecvEmptyPackets)},
      FieldLayout{"Ask To Rcv Pkts:", 14, 26, 14, 43, "Y", 1,
                  UserBit(u, UserRecord::kAskBeforeSending)},
  };
  // The fields point into u and the openers capture this function's parameters by reference, which
  // holds because the form is run before returning.
  tk::RunForm(terminal, form);
}

}  // namespace jolto
