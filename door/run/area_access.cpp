// The caller's rights on each message area.
#include "door/run/area_access.h"

namespace jolto {

// Clears all three tables, then tests area by area; an area that fails a test is skipped and so
// keeps the cleared value in each table.
void ComputeAreaAccess(DoorState& state, const MessageAreas& areas, const ConfigRecord& config,
                       const UserRecord& user, const RaUser& caller) {
  state.AreaAvailable.Clear();
  state.AreaSelected.Clear();
  state.AreaWritable.Clear();
  for (int n = 1; n <= kMessageAreaCount; ++n) {
    const RaMessageArea& area = areas.Area(n);
    if (!area.Exists()) continue;
    if (!MeetsAccess(caller.SecurityLevel, caller.AccessFlags, area.ReadSecurity, area.ReadFlags)) {
      continue;
    }
    ChoiceMode availability = config.Area(n).Availability;
    // Comes before the caller's list is consulted, so kNo withholds even an area he chose.
    if (availability == ChoiceMode::kNo) continue;
    state.AreaAvailable[n] = true;
    state.AreaSelected[n] = availability == ChoiceMode::kYes || user.ActiveAreas.Contains(n);
    // Reached only for available areas, so writable implies readable; level 100 against
    // WriteSecurity 200 leaves the area read-only.
    state.AreaWritable[n] =
        MeetsAccess(caller.SecurityLevel, caller.AccessFlags, area.WriteSecurity, area.WriteFlags);
  }
}

}  // namespace jolto
