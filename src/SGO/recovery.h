// What the world's recovery after a lost display needs of the program's framework above it:
// the two race fonts and the race cursors loaded again. The framework's start-up sets them;
// unset, the recovery has no race fonts or cursors to load and counts them as loaded.
#pragma once

#include <cstdint>

struct RecoveryServices {
  // A race 1 to 4, any other value one at random; false when a font did not load.
  bool (*loadRaceFonts)(int32_t race) = nullptr;
  // A race above 0 becomes the current race; -1 loads the current race's cursors again.
  bool (*loadRaceCursors)(int32_t race) = nullptr;
};
extern RecoveryServices gRecoveryServices;
