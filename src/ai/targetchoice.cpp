// Whether a unit can fight, as the target choice and the unit's attack classes ask it.
#include "ai/targetchoice.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/units.h"

namespace {

constexpr uint32_t kArmedBuildingFlag = 0x800;
// The current attack, then the attacks against humans, animals, machines and the undead.
constexpr int kAttackProperties[5] = {0, 16, 17, 18, 19};

} // namespace

bool IsArmed(const cUnit& unit, bool ignoreConstruction) {
  if (unit.soldier != nullptr) {
    for (int property : kAttackProperties)
      if (unit.soldier->CurrentProps.properties[property] != 0)
        return true;
    return false;
  }
  if (unit.building != nullptr) {
    const cBuildingType* type = unit.building->buildingType;
    if (type == nullptr || (type->tag & kArmedBuildingFlag) == 0)
      return false;
    return ignoreConstruction || unit.building->info[0].buildCounter == type->Doba;
  }
  return false;
}

bool IsArmedBuildingType(int32_t buildingType) {
  if (buildingType < 0 || buildingType > gGame.BuildingTypeCount || !gGame.BuildingTypes)
    return false;
  const cBuildingType* type = gGame.BuildingTypes[buildingType].Get();
  return type != nullptr && (type->tag & kArmedBuildingFlag) != 0;
}
