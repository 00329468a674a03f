// What the world layer reads of the game object: person and building types, town owners and
// the game's clocks.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapservices.h"
#include "SGO/units.h"

namespace {

// A standing soldier's footprint is that of its type's standing picture facing north-east.
PersonTraits TraitsOf(const cPersonType* row) {
  if (row == nullptr)
    return {};
  return {row->Air_unit != 0, row->Sea_unit != 0, row->AnimGroups[kAnimStand].defs[0]};
}

} // namespace

PersonTraits PersonTypeTraits(int32_t personType) {
  if (!gGame.PersonTypes || personType < 0 || personType >= gGame.PersonTypeCount)
    return {};
  return TraitsOf(gGame.PersonTypes[personType].Get());
}

PersonTraits UnitPersonTraits(const cUnit& unit) {
  return unit.soldier != nullptr ? TraitsOf(unit.soldier->PersonRow) : PersonTraits{};
}

sObjectDefinition* BuildingTypeAnimation(int32_t buildingType) {
  if (!gGame.BuildingTypes || buildingType < 0 || buildingType >= gGame.BuildingTypeCount ||
      !gGame.BuildingTypes[buildingType])
    return nullptr;
  return gGame.BuildingTypes[buildingType]->ObjectDefs[3];
}

int32_t TownOwnerSlot(int32_t town) {
  if (!gGame.Towns || town < 0 || town >= gGame.TownCount || !gGame.Towns[town])
    return 0;
  const cPlayer* owner = gGame.Towns[town]->Owner;
  return owner != nullptr ? owner->ID : 0;
}

uint32_t GameTimeMs() { return static_cast<uint32_t>(gGame.Timers.MsClock); }

int32_t GameStepLength() {
  const int32_t period = GetGameSpeed();
  return period > 0 ? period : 40;
}
