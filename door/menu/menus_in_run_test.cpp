// The caller's settings inside one whole run: changed through the menus, followed by a packet
// built later in the same run, and found in Users.Jol and LastRead.Bbs after the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/coding.h"
#include "common/testing/fault_env.h"
#include "common/testing/sample_bbs.h"
#include "common/testing/temp_dir.h"
#include "door/console/screen_console.h"
#include "door/menu/area_selection.h"
#include "door/menu/option_menu.h"
#include "door/run/download_flow.h"
#include "door/run/shut_down.h"
#include "door/run/start_up.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// The sysop types at the local keyboard for the user run from the command line.
void Type(ScreenConsole& console, const std::string& keys) {
  for (char c : keys) console.PushKey({static_cast<uint8_t>(c), 0});
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The message numbers of an area in the order of MsgIdx.Bbs (3 bytes each: number, area).
std::vector<uint16_t> AreaMessages(const std::string& msg_idx, int area) {
  const std::vector<uint8_t> idx = ReadBytes(msg_idx);
  std::vector<uint16_t> numbers;
  for (size_t at = 0; at + 3 <= idx.size(); at += 3) {
    if (idx[at + 2] == area) numbers.push_back(Word(idx, at));
  }
  return numbers;
}

// In a child process of its own: it changes the environment and the current directory.
void ChangeSettingsThenDownload(const TempDir& root, const std::vector<std::string>& assignments) {
  JOLTO_CHECK_OR_EXIT(testing::EnterSampleBbs(assignments, root.path()));
  std::unique_ptr<Env> real = NewPosixEnv();
  FaultEnv env(*real);
  env.SetRealSleep(false);
  ScreenConsole console(env, {});
  DoorRun run(env, console);
  StartUp(run, {"L", "John", "Smith"});
  DoorState& state = run.state;
  const std::string users_jol = run.bbs.MessageBaseDir + "Users.Jol";
  const std::string last_read = run.bbs.MessageBaseDir + "LastRead.Bbs";
  const std::vector<uint8_t> users_before = ReadBytes(users_jol);
  const std::vector<uint8_t> pointers_before = ReadBytes(last_read);
  // The caller's record is the first; the sample's other door user follows it.
  JOLTO_CHECK_OR_EXIT(users_before.size() == 2 * UserRecord::kSize);
  const PerArea<bool> selected_before = state.AreaSelected;
  // An area open to the caller that he has not chosen yet.
  int chosen = 0;
  for (int n = 1; n <= PerArea<bool>::kAreas && chosen == 0; ++n) {
    if (state.AreaAvailable[n] && !state.AreaSelected[n]) chosen = n;
  }
  JOLTO_CHECK_OR_EXIT(chosen != 0);
  const std::vector<uint16_t> chosen_messages =
      AreaMessages(run.bbs.MessageBaseDir + "MsgIdx.Bbs", chosen);
  JOLTO_CHECK_OR_EXIT(chosen_messages.size() > 3);

  // At most 3 messages a packet, flag them as read, own messages too, empty packets too, no
  // search of the other areas for the caller's mail; each menu key is typed during the menu's
  // screen, which takes it at once.
  Type(console, "L3\rFyOyZyYnQ");
  OptionMenu(run);
  // Every chosen area's pointers to the newest message, so nothing of them is new.
  Type(console, std::to_string(state.StartHighMsg) + "\r\r");
  ResetAllPointers(run);
  // The new area switched on with its pointer at 0: its oldest messages are new.
  Type(console, std::to_string(chosen) + "\r\r0\rQ");
  SelectAreas(run);
  JOLTO_CHECK_OR_EXIT(!console.KeyWaiting());

  // The packet follows the new limit and holds the new area's first three messages.
  const DownloadResult download = DownloadPacket(run);
  JOLTO_CHECK_OR_EXIT(download.exported == 3);
  JOLTO_CHECK_OR_EXIT(download.outcome == DownloadOutcome::kDelivered);
  JOLTO_CHECK_OR_EXIT(env.FileExists(root.File("HARBOR.QWK")));
  const int32_t record = state.CallerRecordIndex;
  ShutDown(run, download.outcome);

  // Users.Jol: the caller's record as it was, but for the fields changed here (and the date), and
  // the other one untouched.
  std::vector<uint8_t> users_want = users_before;
  users_want[43 + static_cast<size_t>(chosen - 1) / 8] |=
      static_cast<uint8_t>(1 << (chosen - 1) % 8);
  users_want[72] = 3;  // MaxMsgs
  users_want[73] = 0;
  users_want[76] = 1;  // RecvOwnMsgs
  users_want[79] = 1;  // FlagMailAsRead
  // RecvEmptyPackets on, ScanAllAreas off.
  users_want[80] = static_cast<uint8_t>((users_want[80] | 0x02) & ~0x01);
  std::vector<uint8_t> users_after = ReadBytes(users_jol);
  JOLTO_CHECK_OR_EXIT(users_after.size() == users_want.size());
  for (size_t i = 36; i < 40; ++i) users_want[i] = users_after[i];  // LastUsed
  JOLTO_CHECK_OR_EXIT(users_after == users_want);

  // LastRead.Bbs: the caller's record with every area chosen before at the newest message, the
  // new area at the third message the packet held, the others as they were; other users'
  // records untouched.
  std::vector<uint8_t> pointers_want = pointers_before;
  const size_t first = 400 * static_cast<size_t>(record);
  JOLTO_CHECK_OR_EXIT(pointers_want.size() >= first + 400);
  const auto set_word = [&](int area, uint16_t value) {
    pointers_want[first + 2 * static_cast<size_t>(area - 1)] = static_cast<uint8_t>(value);
    pointers_want[first + 2 * static_cast<size_t>(area - 1) + 1] = static_cast<uint8_t>(value >> 8);
  };
  for (int n = 1; n <= PerArea<bool>::kAreas; ++n) {
    if (selected_before[n]) set_word(n, state.StartHighMsg);
  }
  set_word(chosen, chosen_messages[2]);
  JOLTO_CHECK_OR_EXIT(ReadBytes(last_read) == pointers_want);
  std::_Exit(0);
}

TEST(MenusInRunTest, TheSettingsReachTheNextPacketAndTheFilesAtTheEnd) {
  TempDir root;
  std::vector<std::string> assignments = testing::MakeSampleBbs(root, "200");
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EXIT(ChangeSettingsThenDownload(root, assignments), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace jolto
