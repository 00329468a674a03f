// The tests, calls and saved records of the trigger kinds, and the manager's two event walks.
#include "natives/triggerkinds.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "natives/searchtriggers.h"
#include "utils/serialarchive.h"

#include <cmath>

namespace {

// The owner's index, or -1 for a unit without an owner (which never matches a player).
int32_t OwnerIndex(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : -1;
}

// The tag of the part that puts the unit in its list: the soldier's, else the building's.
int32_t TagOf(const cUnit& unit, bool soldierList) {
  // Only the part matching the list is read. A unit without that part gives 0, so callers that
  // compare with a tag of 0 match it too.
  if (soldierList)
    return unit.soldier != nullptr ? unit.soldier->tag : 0;
  return unit.building != nullptr ? unit.building->tag : 0;
}

// Calls f for the soldier list's units, then the building list's, until it answers true;
// answers whether one did.
template <typename F> bool AnyUnit(F&& f, bool soldiers = true, bool buildings = true) {
  // The walk reads nextInList after f returns, so f must leave the unit linked in its list. With
  // both switches false no unit is visited and the answer is false, which the callers that negate
  // it turn into true.
  if (soldiers)
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (f(*unit, true))
        return true;
  if (buildings)
    for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (f(*unit, false))
        return true;
  return false;
}

ScriptConstant Int(int32_t number) {
  ScriptConstant value;
  value.SetInt(number);
  return value;
}

template <typename T> void Number(SerialArchive& archive, T& value) { archive.SerializeDword(value); }

} // namespace

// The header comes first and the handle after it; loading reads in the same order, so a field
// moved here would misread existing records.
void UnitDestroyedTrigger::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  unit.Serialize(archive);
}

void UnitDestroyedTrigger::Clear() {
  Trigger::Clear();
  unit.Reset();
}

bool ConsolePlayerFailed::TestPerSecond() {
  const cPlayer* console = gGame.ConsolePlayer;
  // Without a console player no unit can match, so the test holds, just as it does when the
  // player's last listed unit is gone.
  return !AnyUnit([&](const cUnit& unit, bool) { return console != nullptr && unit.GetOwner() == console; });
}

// Without fullCall the function gets no values of the trigger's own, only the unspecified one that
// CallFunction appends as the end mark.
void ConsolePlayerFailed::Fire() { CallFunction(fullCall ? IdAndValue() : std::vector<ScriptConstant>{}); }

void ConsolePlayerFailed::Serialize(SerialArchive& archive) { SerializeKindHeader(archive); }

bool DestroyAllEnemyHouse::TestPerSecond() {
  const int32_t console = gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : -1;
  return !AnyUnit(
      [&](const cUnit& unit, bool) {
        const int32_t owner = OwnerIndex(unit);
        // Relation 0 between the unit's owner and the console player is the one that keeps the
        // trigger from holding. The index checks come first, so GetRelationByIndex is not asked
        // about -1.
        return owner >= 0 && console >= 0 && gGame.GetRelationByIndex(owner, console) == 0;
      },
      soldiers, buildings);
}

void DestroyAllEnemyHouse::Fire() { CallFunction(fullCall ? IdAndValue() : std::vector<ScriptConstant>{}); }

void DestroyAllEnemyHouse::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  archive.SerializeBool(buildings);
  archive.SerializeBool(soldiers);
}

// Both list switches end up false, and a trigger left like that visits no unit, so its test
// answers true until they are set or loaded.
void DestroyAllEnemyHouse::Clear() {
  Trigger::Clear();
  buildings = soldiers = false;
}

bool DestroyPlayerEnemyUnit::TestPerSecond() {
  // The check for 0 or more keeps a player of -1 from matching units without an owner, whose index
  // is also -1.
  return !AnyUnit([&](const cUnit& unit, bool) { return OwnerIndex(unit) >= 0 && OwnerIndex(unit) == player; },
                  soldiers, buildings);
}

void DestroyPlayerEnemyUnit::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  // The kind's own values follow the optional id and value: the player is the first argument of a
  // short call and the third of a full one.
  values.push_back(Int(player));
  CallFunction(std::move(values));
}

void DestroyPlayerEnemyUnit::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, player);
  archive.SerializeBool(buildings);
  archive.SerializeBool(soldiers);
}

void DestroyPlayerEnemyUnit::Clear() {
  Trigger::Clear();
  player = 0;
  buildings = soldiers = false;
}

// The derived kind's Counts chooses whose units may see the point; this test adds only the
// distance. Soldiers are tried before buildings and the first unit near enough ends the search, so
// the seer is not necessarily the nearest.
bool PointSeenTrigger::TestPerSecond() {
  return AnyUnit([&](const cUnit& unit, bool soldierList) {
    if (!Counts(unit, soldierList))
      return false;
    int32_t a = 0, b = 0;
    GridDelta(unit.cellX, unit.cellY, x, y, a, b);
    // The factors are widened to double before multiplying, so large deltas cannot overflow an
    // int. Deltas 6 and 7 give about 9.22 and count as seen; 6 and 8 give exactly 10 and do not.
    const double distance = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
    if (distance >= 10.0)
      return false;
    // The slot is kept for Fire, which runs after the test and has no unit of its own to look at.
    // A test that finds nobody leaves the earlier slot in place.
    seerSlot = static_cast<int32_t>(unit.slotIndex);
    return true;
  });
}

void PointSeenTrigger::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  values.push_back(Int(x));
  values.push_back(Int(y));
  values.push_back(Int(seerSlot));
  CallFunction(std::move(values));
}

void PointSeenTrigger::Clear() {
  Trigger::Clear();
  seerSlot = x = y = 0;
}

bool UnitsPlayerSeePoint::Counts(const cUnit& unit, bool) const {
  return OwnerIndex(unit) >= 0 && OwnerIndex(unit) == player;
}

void UnitsPlayerSeePoint::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, player);
  Number(archive, seerSlot);
  archive.SerializePair(x, y);
}

void UnitsPlayerSeePoint::Clear() {
  PointSeenTrigger::Clear();
  player = 0;
}

bool UnitTagSeePoint::Counts(const cUnit& unit, bool soldierList) const { return TagOf(unit, soldierList) == tag; }

void UnitTagSeePoint::Serialize(SerialArchive& archive) {
  // The layout matches that of UnitsPlayerSeePoint, with the tag in the player's place; the seer's
  // slot is saved so that a later call can still name it.
  SerializeKindHeader(archive);
  Number(archive, tag);
  Number(archive, seerSlot);
  archive.SerializePair(x, y);
}

void UnitTagSeePoint::Clear() {
  PointSeenTrigger::Clear();
  tag = 0;
}

bool DestroyEachUnitOnTAG::TestPerSecond() {
  // This holds whenever no listed unit has the tag, including when none ever had it.
  return !AnyUnit([&](const cUnit& unit, bool soldierList) { return TagOf(unit, soldierList) == tag; });
}

void DestroyEachUnitOnTAG::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  values.push_back(Int(tag));
  CallFunction(std::move(values));
}

void DestroyEachUnitOnTAG::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, tag);
}

void DestroyEachUnitOnTAG::Clear() {
  Trigger::Clear();
  tag = 0;
}

namespace {

cUnit* UnitInSlot(int32_t slot) {
  // Slot 0 stands for no unit here, though the array has such an entry. The record returned may
  // belong to a unit that is no longer alive, so a caller that cares asks IsAlive.
  if (slot <= 0 || slot >= cObjekty::kUnitSlots)
    return nullptr;
  return &gWorld.objekty.units[slot];
}

// A HERO variable's value as a number: a String through its decimal text, a Float truncated.
int32_t HeroNumber(const ScriptConstant& value) {
  switch (value.type) {
  case kValueString:
    return ScriptAtoi(value.stringValue);
  case kValueInteger:
    return value.intValue;
  case kValueFloat:
    return ScriptFloatToInt(value.floatValue);
  default:
    return 0;
  }
}

} // namespace

// The hero counts as killed only when three searches fail in turn: the remembered slot, the
// owner's variables HERO0 to HERO11, and the soldier list. The remembered slot comes first because
// it spares the other two while that unit lives.
bool KilledHero::TestPerSecond() {
  if (const cUnit* unit = UnitInSlot(heroSlot); unit != nullptr && unit->IsAlive())
    return false;
  if (const cPlayer* player = gGame.PlayerAt(owner)) {
    for (int32_t i = 0; i < 12; ++i) {
      ScriptConstant named;
      if (!GetScriptVariable(player->ScriptVariables, "HERO" + std::to_string(i), &named))
        continue;
      heroSlot = 0;
      // A variable naming the hero is enough to keep the trigger from holding, even if no soldier
      // in the list has the hero's row.
      if (HeroNumber(named) == hero)
        return false;
    }
  }
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->soldier != nullptr && unit->soldier->HeroRow != nullptr && unit->soldier->HeroRow->Id == hero) {
      // Remembering the slot lets the next test end at its first check.
      heroSlot = static_cast<int32_t>(unit->slotIndex);
      return false;
    }
  }
  return true;
}

void KilledHero::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  // With no slot remembered the cell is passed as 0, 0. Otherwise it is read from the record
  // without asking whether the unit lives, since the call is about its death.
  const cUnit* unit = heroSlot != 0 ? UnitInSlot(heroSlot) : nullptr;
  values.push_back(Int(hero));
  values.push_back(Int(unit != nullptr ? unit->cellX : 0));
  values.push_back(Int(unit != nullptr ? unit->cellY : 0));
  CallFunction(std::move(values));
}

void KilledHero::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, hero);
  Number(archive, heroSlot);
  Number(archive, owner);
}

void KilledHero::Clear() {
  Trigger::Clear();
  hero = heroSlot = owner = 0;
}

void CreateNewSoldier::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, player);
}

void CreateNewSoldier::Clear() {
  Trigger::Clear();
  player = 0;
}

// OnSoldierCreated calls this directly and not through Trigger::Execute, so the count is not
// lowered and the enabled flag is not consulted on this path. CallFunction still adds the call to
// the manager's record.
void CreateNewSoldier::FireFor(int32_t slot) const {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  values.push_back(Int(slot));
  CallFunction(std::move(values));
}

// One soldier of the tag with orders, or with a current operation other than code 0, is enough to
// answer false. If no soldier has the tag the test holds.
bool IsSoldiersTagStop::TestPerSecond() {
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (TagOf(*unit, true) != tag)
      continue;
    if (unit->orders.HasCommands())
      return false;
    UnitMicroOp current;
    // The order matters: current is read only after GetCurrent has filled it.
    if (unit->commands.HasCommands() && unit->commands.GetCurrent(current) && current.code != 0)
      return false;
  }
  return true;
}

void IsSoldiersTagStop::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  values.push_back(Int(tag));
  CallFunction(std::move(values));
}

void IsSoldiersTagStop::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, tag);
}

void IsSoldiersTagStop::Clear() {
  Trigger::Clear();
  tag = 0;
}

void IsPlayerChangeMany::Fire() {
  std::vector<ScriptConstant> values = fullCall ? IdAndValue() : std::vector<ScriptConstant>{};
  values.push_back(Int(player));
  CallFunction(std::move(values));
}

// The two seen sums are saved too, so a loaded trigger carries on from them instead of starting at
// 0.
void IsPlayerChangeMany::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, player);
  Number(archive, moneySeen);
  Number(archive, resourcesSeen);
}

void IsPlayerChangeMany::Clear() {
  Trigger::Clear();
  moneySeen = resourcesSeen = player = 0;
}

bool DestroyUnit::TestPerSecond() {
  return !AnyUnit([&](const cUnit& unit, bool soldierList) { return TagOf(unit, soldierList) == tag; });
}

void DestroyUnit::Fire() { FireFor(0); }

// The slot is the sole argument whatever fullCall says; 0 means the call is not about one
// particular unit.
void DestroyUnit::FireFor(int32_t slot) const { CallFunction({Int(slot)}); }

// With each set, every destroyed unit that matches the player or the tag brings its own call with
// its slot. Otherwise only the loss of the player's last unit does: for player 2 and tag 0 with
// two units, the first death finds the other remaining and calls nothing, the second calls with 0.
void DestroyUnit::OnDestroyed(const cUnit& unit) const {
  const bool soldierPart = unit.soldier != nullptr;
  const int32_t owner = OwnerIndex(unit);
  if (each) {
    // A tag of 0 switches the tag comparison off; without that check units lacking the part, which
    // read as 0, would match.
    if ((owner >= 0 && owner == player) || (tag != 0 && TagOf(unit, soldierPart) == tag))
      FireFor(static_cast<int32_t>(unit.slotIndex));
    return;
  }
  if (owner < 0 || owner != player)
    return;
  const bool remains = AnyUnit([&](const cUnit& other, bool soldierList) {
    // The destroyed unit may still be linked in its list during the event, so it is left out by
    // address; otherwise it would count as its own survivor.
    if (&other == &unit || other.GetOwner() == nullptr)
      return false;
    return (player != 0 && OwnerIndex(other) == player) || (tag != 0 && TagOf(other, soldierList) == tag);
  });
  if (!remains)
    FireFor(0);
}

void DestroyUnit::Serialize(SerialArchive& archive) {
  SerializeKindHeader(archive);
  Number(archive, player);
  Number(archive, tag);
  archive.SerializeBool(each);
}

void DestroyUnit::Clear() {
  Trigger::Clear();
  player = tag = 0;
  each = false;
}

void TriggerManager::OnSoldierCreated(cUnit& unit) {
  if (unit.soldier == nullptr)
    return;
  const int32_t owner = OwnerIndex(unit);
  // The script function may add or delete triggers. Walk holds the current one and moves its place
  // along, and deletions are only marked until the outermost walk ends.
  Walk([&](Trigger& t) {
    auto* trigger = dynamic_cast<CreateNewSoldier*>(&t);
    if (trigger != nullptr && owner >= 0 && owner == trigger->player)
      trigger->FireFor(static_cast<int32_t>(unit.slotIndex));
  });
}

// The unit's owner, parts and slot are read during the walk, so the caller must raise this event
// before they are taken away.
void TriggerManager::OnUnitDestroyed(cUnit& unit) {
  Walk([&](Trigger& t) {
    if (auto* trigger = dynamic_cast<DestroyUnit*>(&t))
      trigger->OnDestroyed(unit);
  });
}

namespace {

// Each instance is a plain function that the table can store, and each call gives a new default
// object owned by the caller.
template <typename T> std::unique_ptr<cSerializable> Make() { return std::make_unique<T>(); }

const SavedGamePrototypeRow kTriggerRows[] = {
    {37, Make<TriggerManager>},      {38, Make<UnitDestroyedTrigger>}, {39, Make<PersonUnitInRange>},
    {40, Make<BuildingInMap>},       {60, Make<ConsolePlayerFailed>},
    {61, Make<DestroyAllEnemyHouse>}, {62, Make<DestroyPlayerEnemyUnit>}, {63, Make<UnitsPlayerSeePoint>},
    {64, Make<UnitTagSeePoint>},     {85, Make<DestroyEachUnitOnTAG>}, {86, Make<KilledHero>},
    {89, Make<CreateNewSoldier>},    {90, Make<IsSoldiersTagStop>},    {91, Make<IsPlayerChangeMany>},
    {92, Make<DestroyUnit>},
};

} // namespace

// The span refers to the static table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const SavedGamePrototypeRow> TriggerPrototypeRows() { return kTriggerRows; }
