// The work of the interface code that unit and building creation and the unit update call and
// that is not written yet: the selection panel. Each is set by the code that owns the work when
// it comes; an unset call does nothing.
#pragma once

#include <cstdint>

class cPlayer;
class cRefCounted;
class cSoldier;
class cTown;
class cUnit;
struct sNameEntry;

struct UnitCreationServices {
  // The interface's selection panel, after a dying unit left the selection.
  void (*refreshSelection)() = nullptr;
};
extern UnitCreationServices gUnitCreationServices;

// Tells every live building of the owner (none: the buildings without one) the owner's housing
// capacity and population in use.
void UpdatePlayerProductionBlocks(cPlayer* owner);

// Creates the path search's probe unit of a person type in slot 1000 or 1001.
void CreatePathProbe(int32_t slot, int32_t personType);

// The personal name of a unit of a race (1 to 4) drawn from the name list with the unit's
// generator: draws until a name fits the race; empty, with no draw, when none fits.
const char* DrawUnitName(cUnit& unit, int32_t raceId, const sNameEntry* names, int32_t count);
