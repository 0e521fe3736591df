// Area selection and the pointer reset.
#include "door/menu/area_selection.h"

namespace jolto {

// The area list and the pointer questions come with the area selection's own change; until then
// both commands are back at the main menu at once.
void SelectAreas(DoorRun& run) {
  static_cast<void>(run);
}

void ResetAllPointers(DoorRun& run) {
  static_cast<void>(run);
}

}  // namespace jolto
