// Which message areas the caller may read, has selected and may write, decided once per run.
#pragma once

#include "common/bbs_setup.h"
#include "common/bbs_user.h"
#include "common/config_file.h"
#include "common/user_file.h"
#include "door/run/door_state.h"

namespace jolto {

// Sets AreaAvailable, AreaSelected and AreaWritable for areas 1..200; an area the caller may
// not read, that does not exist, or that the configuration withholds gets none of them.
void ComputeAreaAccess(DoorState& state, const MessageAreas& areas, const ConfigRecord& config,
                       const UserRecord& user, const RaUser& caller);

}  // namespace jolto
