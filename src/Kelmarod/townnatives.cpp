// The natives of a town's member table: its housing and food, its hall, the heroes offered for
// hire, placing or queueing a building, looking for one, its owner, the civil building to build
// next and the rise of its settlement level.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/townbuildings.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/utils.h"

namespace {

cBuildingType* TownNativeBuildingRow(int32_t id) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id); }

// The first argument as an integer: 0 when none was given or it is of another kind.
int32_t FirstIntegerArgument(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) < 1)
    return 0;
  return ReadIntegerArg(value, 0);
}


} // namespace

int32_t cTown::NativeBydlicichLidi(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                   uint32_t) {
  int32_t housed = 0;
  ForEachTownBuilding(this, [&](const cUnit& unit) {
    if (const cBuildingType* type = unit.building->buildingType; type != nullptr)
      housed = WrapAdd(housed, type->Civils);
  });
  SetIntegerResult(result, housed);
  return 0;
}

int32_t cTown::NativeZivenychLidi(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                  uint32_t) {
  SetIntegerResult(result, GetFedPeople());
  return 0;
}

int32_t cTown::NativeRadnice(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                             uint32_t) {
  if (cUnit* hall = TownHall.Get(); hall != nullptr)
    SetObjectResult(result, hall);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t cTown::NativeHrdinaVeMeste(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetIntegerResult(result, 0);
  const int32_t slot = FirstIntegerArgument(context, arguments);
  if (slot >= 0 && slot <= 2 && HeroOffers[slot].hero != nullptr)
    SetIntegerResult(result, HeroOffers[slot].hero->Id);
  return 0;
}

int32_t cTown::NativeNajmiHrdinu(ScriptCallContext* context, ScriptConstant*,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const int32_t slot = FirstIntegerArgument(context, arguments);
  if (slot < 0 || slot > 2 || HeroOffers[slot].hero == nullptr || OwnerPlayer == nullptr)
    return 0;
  // The owner pays even what it does not have; the script creates the hero.
  OwnerPlayer->Penize = WrapSub(OwnerPlayer->Penize, HeroOffers[slot].hero->Cena);
  HeroOffers[slot].hero = nullptr;
  return 0;
}

int32_t cTown::NativeBuild(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetIntegerResult(result, 0);
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const int32_t type = count >= 1 ? ReadIntegerArg(values[0], 0) : 0;
  const cBuildingType* row = TownNativeBuildingRow(type);

  if (count == 1 && type != 0) {
    // The player places the building by clicking, as after a building button of the desktop.
    const sObjectDefinition* picture = row != nullptr ? row->ObjectDefs[3] : nullptr;
    gGame.Overlay.BeginBuildingPlacement(type, picture != nullptr ? picture->Size_LT : 0,
                                         picture != nullptr ? picture->Size_RT : 0, ID, 0);
    SetIntegerResult(result, type);
    return 0;
  }

  const int32_t x = count >= 2 ? ReadIntegerArg(values[1], 0) : 0;
  const int32_t y = count >= 3 ? ReadIntegerArg(values[2], 0) : 0;
  if (OwnerPlayer == nullptr)
    return 0;
  // The owner is given the costs now and charged them again when the building stands, so a
  // building raised by a script is free; a creation that fails leaves the gift with the owner.
  if (row != nullptr) {
    OwnerPlayer->Penize = WrapAdd(OwnerPlayer->Penize, row->Cena);
    OwnerPlayer->Surovina = WrapAdd(OwnerPlayer->Surovina, row->Cena_Surov);
  }
  cRefPtr<NHF> companion = AdoptRef(new NHF);
  companion->player = static_cast<uint32_t>(OwnerPlayer->ID);
  companion->placedByClick = 1;
  NetRequestCreateBuilding(x, y, type, ID, 0, 1, companion.Get());
  return 0;
}

int32_t cTown::NativeExistujeBudova(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetIntegerResult(result, 0);
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  int32_t type = 0;
  if (count < 1 || !TryReadIntegerArg(values[0], &type) || type == 0)
    return 0;
  int32_t chainArgument = 0;
  const bool anyOfChain = count >= 2 && TryReadIntegerArg(values[1], &chainArgument) && chainArgument != 0;
  if (cUnit* house = FindTownHouse(this, type, anyOfChain, true); house != nullptr)
    SetObjectResult(result, house);
  return 0;
}

int32_t cTown::NativeGetPlayer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                               uint32_t) {
  SetObjectResult(result, OwnerPlayer != nullptr && OwnerPlayer->InUse ? OwnerPlayer : nullptr);
  return 0;
}

int32_t cTown::NativeSetPlayer(ScriptCallContext* context, ScriptConstant*,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1) {
    ForEachTownBuilding(this, [](cUnit& unit) { unit.UpdateSight(false, -1, -1, -1, -1); });
    // Only a player can own a town; any other value leaves it without an owner.
    cRefPtr<ScriptObject> object = ReadObjectArg(value);
    OwnerPlayer = dynamic_cast<cPlayer*>(object.Get());
    for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->building != nullptr)
        unit->building->UpdateProductionBlock(-1, -1);
    ForEachTownBuilding(this, [](cUnit& unit) { unit.UpdateSight(unit.RelationToConsole(), -1, -1, -1, -1); });
  }
  ProductionClassesStale = 1;
  return 0;
}

int32_t cTown::NativeGetCivilBuld(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                  uint32_t) {
  SetObjectResult(result, TownNativeBuildingRow(GetLeastBuiltCivilBuilding()));
  return 0;
}

int32_t cTown::NativeUpgradeTown(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                 uint32_t) {
  RaiseLevel();
  SetIntegerResult(result, ixUsedlost);
  return 0;
}
