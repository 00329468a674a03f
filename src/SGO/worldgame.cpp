// What the world layer reads of the game object: person and building types, town owners and
// the game's clocks.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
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
  return TraitsOf(RowAt(gGame.PersonTypes, gGame.PersonTypeCount, personType));
}

PersonTraits UnitPersonTraits(const cUnit& unit) {
  return unit.soldier != nullptr ? TraitsOf(unit.soldier->PersonRow) : PersonTraits{};
}

sObjectDefinition* BuildingTypeAnimation(int32_t buildingType) {
  const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, buildingType);
  return row != nullptr ? row->ObjectDefs[3] : nullptr;
}

int32_t TownOwnerSlot(int32_t town) {
  const cTown* row = RowAt(gGame.Towns, gGame.TownCount, town);
  if (row == nullptr)
    return 0;
  const cPlayer* owner = row->OwnerPlayer;
  return owner != nullptr ? owner->ID : 0;
}

uint32_t GameTimeMs() { return static_cast<uint32_t>(gGame.Timers.MsClock); }

int32_t GameStepLength() {
  const int32_t period = GetGameSpeed();
  return period > 0 ? period : 40;
}
