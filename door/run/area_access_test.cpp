// The caller's rights on each message area.
#include "door/run/area_access.h"

#include <gtest/gtest.h>

namespace jolto {
namespace {

TEST(ComputeAreaAccessTest, ReadRightsConfigurationAndSelectionDecideEachArea) {
  MessageAreas areas;
  ConfigRecord config;
  UserRecord user;
  RaUser caller;
  caller.SecurityLevel = 100;
  caller.AccessFlags = {0x05, 0, 0, 0};

  auto add = [&](int n, uint16_t read, FlagBytes read_flags, uint16_t write, ChoiceMode mode) {
    RaMessageArea& a = areas.Area(n);
    a.AreaName = "Area " + std::to_string(n);
    a.ReadSecurity = read;
    a.ReadFlags = read_flags;
    a.WriteSecurity = write;
    config.Area(n).Availability = mode;
  };
  add(1, 10, {}, 10, ChoiceMode::kYes);                // forced on, writable
  add(2, 10, {}, 200, ChoiceMode::kAsk);               // asked, chosen, read only
  add(3, 10, {}, 10, ChoiceMode::kAsk);                // asked, not chosen
  add(4, 10, {}, 10, ChoiceMode::kNo);                 // withheld, though chosen
  add(5, 101, {}, 10, ChoiceMode::kYes);               // security too low
  add(6, 100, {0x04, 0, 0, 0}, 10, ChoiceMode::kYes);  // flags held
  add(7, 100, {0x06, 0, 0, 0}, 10, ChoiceMode::kYes);  // a flag missing
  config.Area(8).Availability = ChoiceMode::kYes;      // no such area
  add(200, 0, {}, 0, ChoiceMode::kAsk);
  for (int n : {2, 4, 8, 200}) user.ActiveAreas.Set(n, true);

  DoorState state;
  state.AreaSelected[9] = true;  // left over: every run decides afresh
  ComputeAreaAccess(state, areas, config, user, caller);

  struct Want {
    int area;
    bool available, selected, writable;
  } wants[] = {
      {1, true, true, true},    {2, true, true, false},   {3, true, false, true},
      {4, false, false, false}, {5, false, false, false}, {6, true, true, true},
      {7, false, false, false}, {8, false, false, false}, {9, false, false, false},
      {200, true, true, true},
  };
  for (const auto& w : wants) {
    EXPECT_EQ(state.AreaAvailable[w.area], w.available) << w.area;
    EXPECT_EQ(state.AreaSelected[w.area], w.selected) << w.area;
    EXPECT_EQ(state.AreaWritable[w.area], w.writable) << w.area;
  }
}

}  // namespace
}  // namespace jolto
