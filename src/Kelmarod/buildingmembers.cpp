// The building's script members: the bindings to its fields, its type and race rows and its
// unit, the unit's own natives, and the natives that act on the building, its commander, its
// group, its rally point and its town.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

namespace {

// The interface's command mode in which the next click picks the rally point.
constexpr int32_t kModePickTarget = 6;
// Type tag bit of a storehouse: moving one starts the owner's mine planning anew.
constexpr uint32_t kTagStorehouse = 1u << 9;
// Stored in the owner's BuildingsChangedDistance, beside the BuildingsChanged flag, when
// NativeSetTown moves a storehouse.
constexpr float kFarMineDistance = 2000000.0f;

// The integer arguments of a native, at most n evaluated; count is how many came.
struct IntArgs {
  // Room for two arguments, so n must never exceed 2; the natives below pass 1 or 2.
  ScriptConstant values[2];
  // Must stay declared after values: members are initialised in declaration order, and the
  // constructor fills values while it computes count. Declared first, count would write into
  // constants that are not yet constructed.
  int32_t count = 0;
  IntArgs(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments, int32_t n)
      : count(EvaluateNativeArguments(context, n, values, arguments, true)) {}
  // An argument that did not come reads as 0, the same as a given 0. A native for which the two
  // differ has to test count as well.
  int32_t operator[](int32_t i) const { return i < count ? ReadIntegerArg(values[i], 0) : 0; }
};

// An Object result of the unit, Integer 0 for none.
void SetUnitResult(ScriptConstant* result, cUnit* unit) {
  if (unit != nullptr)
    SetObjectResult(result, unit);
  else
    SetIntegerResult(result, 0);
}

} // namespace

// Builds the member table on the first script access, then leaves the lookup of the key to the
// base class. The members are bound to addresses taken at that moment; with membersRegistered
// cleared, the next access builds them again.
void cHouse::GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) {
  if (!membersRegistered)
    RegisterMembers();
  ScriptAutomaticBodkable::GetSubobject(context, result, key);
}

void cHouse::RegisterMembers() {
  // Registration can run again for the same building, so it starts by dropping the former members,
  // which may be bound to another type row or unit.
  ClearMembers();
  membersRegistered = true;
  cBuildingType* type = buildingType;
  cRaceType* race = type != nullptr ? type->Race : nullptr;
  // The bindings take addresses inside info[0] and do not go through currentInfo, so a script
  // keeps seeing this record wherever currentInfo points.
  HouseInfo& live = info[0];
  // Members bound into a row or the unit exist only while there is one to bind to.
  RegisterValueMember(*this, "Type", ScriptConstant(2, false));
  if (type != nullptr)
    BindRowMember(this, "Name", &type->Name);
  // These are registered even for a building with no type or unit, so each native has to test for
  // itself whatever it needs, as NativeSelectUnit does with unit.
  const struct {
    MemberName name;
    ScriptNativeMethod<cHouse> method;
  } first[] = {
      {"NewUnit", &cHouse::NativeNewUnit},
      {"NewVelitel", &cHouse::NativeNewVelitel},
      {"Velitel", &cHouse::NativeVelitel},
      {"SelectUnit", &cHouse::NativeSelectUnit},
      {"GetSoldierInMyGroup", &cHouse::NativeGetSoldierInMyGroup},
      {"SetSoldierInMyGroup", &cHouse::NativeSetSoldierInMyGroup},
      {"VelitelEscape", &cHouse::NativeVelitelEscape},
      {"ChangeBuild", &cHouse::NativeChangeBuild},
      {"Vybuch", &cHouse::NativeVybuch},
      {"SetTarget", &cHouse::NativeSetTarget},
      {"GetProductionQuene", &cHouse::NativeGetProductionQuene},
      {"SetProductionQuene", &cHouse::NativeSetProductionQuene},
      {"GetTown", &cHouse::NativeGetTown},
      {"SetTown", &cHouse::NativeSetTown},
      {"DokonciBudovu", &cHouse::NativeDokonciBudovu},
  };
  for (const auto& [name, method] : first)
    RegisterNativeMember(this, name, method);
  BindRowMember(this, "Penize", &money);
  BindRowMember(this, "Surovina", &rawMaterial);
  BindRowMember(this, "tag", &tag);
  BindRowMember(this, "VeVystavbe", &live.buildCounter);
  BindRowMember(this, "Poskozeni", &live.damage);
  if (unit != nullptr) {
    // Position and Id belong to the unit, not to the building; Id is the unit's slot in the unit
    // table.
    BindRowMember(this, "PoziceX", &unit->cellX);
    BindRowMember(this, "PoziceY", &unit->cellY);
    BindRowMember(this, "Id", &unit->slotIndex);
  }
  BindRowMember(this, "Zivotu", &live.hitPoints);
  // This limit lies in the type row and is shared by the buildings of that type, while Zivotu is
  // the building's own. CMana differs: its limit is kept per building.
  if (type != nullptr)
    BindRowMember(this, "CZivotu", &type->Zivotu);
  BindRowMember(this, "Mana", &live.mana);
  BindRowMember(this, "CMana", &live.maxMana);
  if (race != nullptr) {
    BindRowMember(this, "Race", &race->Name);
    BindRowMember(this, "IdRace", &race->Id);
  }
  if (type != nullptr) {
    BindRowMember(this, "ixUsedlost", &type->ixUsedlost);
    BindRowMember(this, "WavFile", &type->WavFile);
  }
  // The script finds this member on the building, but the call runs on the unit, which is passed
  // as the target.
  if (unit != nullptr)
    RegisterNativeMember(*this, unit, "GetTimer", &cUnit::NativeGetTimer);
  RegisterNativeMember(this, "GetBuild", &cHouse::NativeGetBuild);
  RegisterNativeMember(this, "GetPlayer", &cHouse::NativeGetPlayer);
  if (unit != nullptr)
    RegisterNativeMember(*this, unit, "Damage", &cUnit::NativeDamage);
  // The town member holds a counted reference, refreshed from the town now.
  townRef = live.town;
  // The binding is to townRef and not to live.town, so code that changes the town must set both,
  // as NativeSetTown does.
  BindRowMember(this, "Town", &townRef);
  if (unit != nullptr) {
    const struct {
      MemberName name;
      ScriptNativeMethod<cUnit> method;
    } unitNatives[] = {
        {"SetProperty", &cUnit::NativeSetProperty},
        {"GetProperty", &cUnit::NativeGetProperty},
        {"SetImportance", &cUnit::NativeSetImportance},
        {"SetVisCicleMode", &cUnit::NativeSetVisCicleMode},
    };
    for (const auto& [name, method] : unitNatives)
      RegisterNativeMember(*this, unit, name, method);
  }
  SetName("cHouse");
}

// Makes a hero of the given type for the building's owner on the door cell, gives him the
// building's town as home, sends him to the front cell and returns his unit.
int32_t cHouse::NativeNewVelitel(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const IntArgs args(context, arguments, 1);
  // Set before any test, so that each early return leaves Integer 0 as the answer.
  SetIntegerResult(result, 0);
  // A missing argument reads as 0 and is refused below together with row 0.
  const int32_t heroId = args[0];
  const cHeroType* hero = RowAt(gGame.HeroTypes, gGame.HeroTypeCount, heroId);
  cPlayer* owner = Owner();
  // No hero row (the unfilled row 0 included), no owner: nothing is made.
  if (heroId <= 0 || hero == nullptr || hero->Person == nullptr || owner == nullptr || unit == nullptr)
    return 0;
  MapCoord door, front;
  // After a failed search the hero stands on the last cell tried.
  GetDoorCell(hero->Person->Id, door, front, 0);
  const int32_t slot = gWorld.objekty.CreateHero(door.x, door.y, heroId, owner->ID, 255);
  // Slot 0 stands for no unit, so the result stays Integer 0 and no table entry is touched.
  if (slot == 0)
    return 0;
  cUnit& made = gWorld.objekty.units[slot];
  if (made.soldier != nullptr) {
    // The plain pointer and the counted reference must name the same town; a loaded soldier is
    // checked for exactly that.
    made.soldier->HomeTown = currentInfo->town;
    made.soldier->HomeTownRef = currentInfo->town;
  }
  made.MoveToCell(front.x, front.y, 0, true);
  gGame.AddUnitToGroup(9, &made);
  SetObjectResult(result, &made);
  return 0;
}

int32_t cHouse::NativeVelitel(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                              uint32_t) {
  // The answer is Integer 0 both without a commander and when the commander has no unit.
  SetUnitResult(result, commander != nullptr ? commander->UnitPtr : nullptr);
  return 0;
}

int32_t cHouse::NativeSelectUnit(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                                 uint32_t) {
  // No result is written here, nor in NativeVelitelEscape and NativeDokonciBudovu.
  if (unit != nullptr)
    gGame.SelectUnit(static_cast<int32_t>(unit->slotIndex), true);
  return 0;
}

int32_t cHouse::NativeGetSoldierInMyGroup(ScriptCallContext* context, ScriptConstant* result,
                                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const IntArgs args(context, arguments, 1);
  const int32_t i = args[0];
  // The group has places 0 to 11. Without the test of count, a call with no argument would read as
  // 0 and return the soldier in the first place.
  const cSoldier* member = args.count >= 1 && i >= 0 && i < 12 ? myGroup[i] : nullptr;
  SetUnitResult(result, member != nullptr ? member->UnitPtr : nullptr);
  return 0;
}

int32_t cHouse::NativeSetSoldierInMyGroup(ScriptCallContext* context, ScriptConstant* result,
                                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const IntArgs args(context, arguments, 2);
  const int32_t i = args[0], slot = args[1];
  // Any slot of the unit table is taken, soldier or not; one outside the table is refused.
  if (args.count < 2 || i < 0 || i >= 12 || slot < 0 || slot >= kUnitTableSlots) {
    SetIntegerResult(result, 0);
    return 0;
  }
  // Slot 0 empties the place: arguments 3 and 0 clear place 3. A unit that carries no soldier
  // stores null too, and the call still answers 1.
  myGroup[i] = slot != 0 ? gWorld.objekty.units[slot].soldier : nullptr;
  SetIntegerResult(result, 1);
  return 0;
}

int32_t cHouse::NativeVelitelEscape(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                                    uint32_t) {
  cUnit* escaping = commander != nullptr ? commander->UnitPtr : nullptr;
  // A commander without a unit cannot walk out, so he stays the building's commander.
  if (escaping == nullptr)
    return 0;
  MapCoord door, front;
  GetDoorCell(commander->PersonRow != nullptr ? commander->PersonRow->Id : 0, door, front, 0);
  escaping->PushStepToCell(door.x, door.y, 1);
  escaping->MoveToCell(front.x, front.y, 0, false);
  // Cleared only now because the door search above still reads his person row. From here on
  // NativeVelitel answers 0.
  commander = nullptr;
  return 0;
}

int32_t cHouse::NativeChangeBuild(ScriptCallContext* context, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const IntArgs args(context, arguments, 1);
  // Without this test a call with no argument would change the building to type 0. The answer is 0
  // either way.
  if (args.count >= 1)
    ChangeType(args[0]);
  SetIntegerResult(result, 0);
  return 0;
}

// Two arguments set the rally point directly; fewer only switch the interface's command mode and
// leave the point as it was.
int32_t cHouse::NativeSetTarget(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const IntArgs args(context, arguments, 2);
  if (args.count >= 2) {
    rallyPoint[0] = args[0];
    rallyPoint[1] = args[1];
  } else {
    // No argument or a single 1 starts the picking, any other single value ends it: SetTarget()
    // and SetTarget(1) give mode 6, SetTarget(0) gives mode 0.
    gGame.Overlay.CommandMode = args.count == 0 || args[0] == 1 ? kModePickTarget : 0;
  }
  SetIntegerResult(result, 1);
  return 0;
}

int32_t cHouse::NativeGetTown(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                              uint32_t) {
  SetObjectResult(result, info[0].town);
  return 0;
}

// Moves the building to another town, then refreshes sight and production blocks. The refresh runs
// even when the argument was no town and nothing moved.
int32_t cHouse::NativeSetTown(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const bool given = EvaluateNativeArguments(context, 1, &value, arguments, true) == 1;
  // The counted reference holds the argument while the plain pointer to it is in use below.
  cRefPtr<ScriptObject> object = given ? ReadObjectArg(value) : nullptr;
  // Only a town can take the building; anything else changes no town.
  cTown* to = dynamic_cast<cTown*>(object.Get());
  if (to != nullptr && unit != nullptr) {
    // Towns list their houses by unit slot, so a building without a unit cannot be moved.
    const int32_t slot = static_cast<int32_t>(unit->slotIndex);
    cPlayer* owner = Owner();
    if (buildingType != nullptr && (buildingType->tag & kTagStorehouse) != 0 && owner != nullptr) {
      owner->BuildingsChanged = 1;
      owner->BuildingsChangedDistance = kFarMineDistance;
    }
    // Removal comes before the town is overwritten, since info[0].town is what names the old one.
    // Given its present town, the building is taken out and added again.
    if (cTown* from = info[0].town)
      from->RemoveHouse(slot);
    info[0].town = to;
    // Keeps the script's Town member in step with info[0].town.
    townRef = to;
    to->AddHouse(slot);
  }
  if (unit != nullptr)
    unit->UpdateSight(unit->RelationToConsole(), -1, -1, -1, -1);
  // Goes through the living buildings of the whole world, not just those of the two towns.
  for (cUnit* building = gWorld.buildingListHead; building != nullptr; building = building->nextInList)
    if (building->IsAlive() && building->building != nullptr)
      building->building->UpdateProductionBlock(-1, -1);
  gWorld.buildingsChanged = 1;
  SetIntegerResult(result, 0);
  return 0;
}

int32_t cHouse::NativeGetPlayer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                                uint32_t) {
  cPlayer* owner = Owner();
  // A player who is not in use is reported like a missing owner.
  SetObjectResult(result, owner != nullptr && owner->InUse ? owner : nullptr);
  return 0;
}

int32_t cHouse::NativeGetBuild(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                               uint32_t) {
  SetObjectResult(result, buildingType);
  return 0;
}

int32_t cHouse::NativeDokonciBudovu(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&,
                                    uint32_t) {
  // Arguments are not evaluated, so whatever a script passes has no effect.
  FinishConstruction();
  return 0;
}
