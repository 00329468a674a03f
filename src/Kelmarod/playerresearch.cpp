// The player's research and permission state: the table setup that fills it at every map
// start, the natives that read and change it, the ranking of the available person types, and
// the counts and searches over the player's soldiers and houses.
#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "ai/typeratings.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "utils/utils.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// The rows that every player may use from the start.
constexpr int32_t kStartItems[] = {1, 3, 6, 21, 22, 41, 45, 49, 61, 64, 67};
// These eight ids are exactly the arm00 and arm10 values of kRaceDesigns, so the designs a race
// starts with name persons that are available. Change the two tables together.
constexpr int32_t kStartPersons[] = {109, 113, 200, 208, 300, 305, 404, 407};
// Applied after the scan of the upgrades, so a spell listed here is available even if an upgrade
// names it.
constexpr int32_t kStartSpells[] = {1, 3, 9, 23, 29, 30};

// The two design variables of each race: race Id, ARM00, ARM10.
struct RaceDesigns {
  int32_t race;
  int32_t arm00;
  int32_t arm10;
};
// A race whose Id is not listed gets neither ARM00 nor ARM10 from the setup.
constexpr RaceDesigns kRaceDesigns[] = {{1, 109, 113}, {2, 208, 200}, {3, 300, 305}, {4, 404, 407}};

cBuildingType* BuildingRow(int32_t id) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id); }

// The player that owns a house: its town's owner.
const cPlayer* HouseOwner(const cHouse* house) {
  // A house without a town has no owner, so it never matches an existing player.
  const cTown* town = house->info[0].town;
  return town != nullptr ? town->OwnerPlayer : nullptr;
}

// Tests whether the house is built: its counter must equal the Doba of its type. It is false for a
// house without a type, so callers may use buildingType once this returned true.
bool ResearchIsFinished(const cHouse* house) {
  return house->buildingType != nullptr && house->info[0].buildCounter == house->buildingType->Doba;
}

// The tables behind the five state arrays, in the order of the arrays.
enum StateTable : int32_t { kBuildTable, kPersonTable, kItemTable, kSpellTable, kUpgradeTable };

// The count is one past the highest id, because the tables are walked from 1 to count - 1. The
// default case serves the upgrade table.
int32_t TableRowCount(int32_t table) {
  switch (table) {
  case kBuildTable:
    return gGame.BuildingTypeCount;
  case kPersonTable:
    return gGame.PersonTypeCount;
  case kItemTable:
    return gGame.ItemTypeCount;
  case kSpellTable:
    return gGame.SpellTypeCount;
  default:
    return gGame.UpgradeTypeCount;
  }
}

} // namespace

// The order of the steps matters. Building and person states come first because the spells read
// them, then the start lists overwrite the general rules, and the race's exception comes last.
// Race must already be set, or the design variables and that exception are skipped.
void cPlayer::SetupTables() {
  cGame& game = gGame;

  StoredHeroes = std::make_unique<NamedObjectMap>();
  // Existing records are kept with their contents on a later map start; only a first call creates
  // them, zero-initialised. The lower bound of 0 keeps a negative count from turning into a huge
  // size.
  if (!PersonTypeRecords) {
    PersonTypeRecordCount = std::max(game.PersonTypeCount, 0);
    PersonTypeRecords = std::make_unique<PersonTypeRecord[]>(static_cast<size_t>(PersonTypeRecordCount));
  }
  // The position in this list is the StateTable value that picks the row count, so both must keep
  // the same order. An array that already exists keeps its size.
  ResearchStateArray* arrays[] = {&BuildStates, &PersonStates, &ItemStates, &SpellStates, &UpgradeStates};
  for (int32_t table = kBuildTable; table <= kUpgradeTable; ++table)
    if (!arrays[table]->Exists())
      arrays[table]->Allocate(TableRowCount(table));

  // A type that names an upgrade in id_U_resea waits for research, the others are available at
  // once. Missing rows and rows with Id 0 are not written.
  for (int32_t id = 1; id < game.BuildingTypeCount; ++id)
    if (const cBuildingType* row = BuildingRow(id); row != nullptr && row->Id != 0)
      BuildStates.Set(id, row->id_U_resea != 0 ? kStateNeedsResearch : kStateAvailable);

  for (int32_t id = 1; id < game.PersonTypeCount; ++id) {
    const cPersonType* row = RowAt(game.PersonTypes, game.PersonTypeCount, id);
    if (row == nullptr || row->Id == 0)
      continue;
    // A person also waits when vKasarnach is set, even if it names no upgrade.
    PersonStates.Set(id, row->id_U_resea != 0 || row->vKasarnach ? kStateNeedsResearch : kStateAvailable);
  }

  for (int32_t id = 1; id < game.ItemTypeCount; ++id)
    ItemStates.Set(id, kStateNeedsResearch);

  for (int32_t id = 1; id < game.SpellTypeCount; ++id) {
    int8_t state = kStateAvailable;
    bool unlockedByUpgrade = false;
    // Starts at row 0, unlike the loops over ids; the test for a nonzero Id drops empty rows. The
    // search stops at the first upgrade that names the spell.
    for (int32_t k = 0; k < game.UpgradeTypeCount && !unlockedByUpgrade; ++k) {
      const cUpgradeType* upgrade = RowAt(game.UpgradeTypes, game.UpgradeTypeCount, k);
      unlockedByUpgrade = upgrade != nullptr && upgrade->Id != 0 && upgrade->Id_Spell == id;
    }
    const cSpellType* spell = RowAt(game.SpellTypes, game.SpellTypeCount, id);
    // An upgrade that names the spell decides alone; the effect is looked at only without one.
    if (unlockedByUpgrade) {
      state = kStateNeedsResearch;
    } else if (spell != nullptr && spell->TargetEffect != nullptr) {
      // The effect's ids come from the effect table; one outside the state arrays reads as
      // no such row.
      const sEffectDefinition* effect = spell->TargetEffect;
      // A spell is no more available than what its effect adds. If the building is not available,
      // the spell takes the building's state and the person is not asked; otherwise the person's
      // state counts. The person states are those of the loop above: the start persons opened
      // further down do not reach back to the spells.
      if (effect->add_Build != 0 && BuildStates.Get(effect->add_Build) != kStateAvailable)
        state = BuildStates.Get(effect->add_Build);
      else if (effect->add_Person != 0)
        state = PersonStates.Get(effect->add_Person);
    }
    SpellStates.Set(id, state);
  }

  for (int32_t id = 1; id < game.UpgradeTypeCount; ++id)
    UpgradeStates.Set(id, kStateNeedsResearch);

  // The three start lists must follow the loops above, which would otherwise set these rows back
  // to needing research.
  for (int32_t id : kStartItems)
    ItemStates.Set(id, kStateAvailable);
  for (int32_t id : kStartPersons)
    PersonStates.Set(id, kStateAvailable);
  for (int32_t id : kStartSpells)
    SpellStates.Set(id, kStateAvailable);
  BuildingDefence = 10;
  HousingBonus = 0;

  if (Race != nullptr)
    for (const RaceDesigns& designs : kRaceDesigns)
      if (designs.race == Race->Id) {
        SetScriptVariable(ScriptVariables, "ARM00", ScriptConstant(designs.arm00, false));
        SetScriptVariable(ScriptVariables, "ARM10", ScriptConstant(designs.arm10, false));
        // Has to stay after the spell loop and the start spells, so that for this race spell 31
        // needs research whatever they set.
        if (designs.race == 4)
          SpellStates.Set(31, kStateNeedsResearch);
      }

  PostavilDomu = VycvicilJednotek = NatezilZlata = NatezilSuroviny = ZabilJednotek = ZborilDomu = 0;
  AIEnabled = 1;
  // Only emptied here; RankAvailablePersonTypes fills it from the person states, so it has to run
  // after this setup.
  PersonRanking.clear();
  std::fill(std::begin(DamageDealtGrid), std::end(DamageDealtGrid), 0);
  std::fill(std::begin(BlockCostGrid), std::end(BlockCostGrid), 0);
  std::memset(Grids32, 0, sizeof(Grids32));
  std::memset(BuildAreaGrid, 0, sizeof(BuildAreaGrid));
  // Two of the computer player's budget words outlive the map start.
  const int32_t keptMoneyShare = Ai.MoneyAccounts[3];
  const int32_t keptResourceShare = Ai.RawAccounts[3];
  // Must stay between reading the two kept words and writing them back.
  Ai.Reset();
  Ai.MoneyAccounts[3] = keptMoneyShare;
  Ai.RawAccounts[3] = keptResourceShare;
  EarlyPeriodStart = EarlyPeriodEnd = ThreatCountdown = BuildingDamageTaken = 0;
  HasMine[0] = HasMine[1] = HasFinishedMine[0] = HasFinishedMine[1] = false;
  MoneySplitDone = RawSplitDone = false;
  AlarmLevel = 0;
  std::fill(std::begin(PlannerCountdowns), std::end(PlannerCountdowns), 0);
  StrategicStamp = GroupReviewStamp = ClearAreaCheckStamp = RankingStamp = 0;
  std::fill(std::begin(AiWordsD), std::end(AiWordsD), 0);
  BuildingSpellStamp = 0;
  PlannerPass = 1;
  EarliestAttackTime = 432000;
  BuildingsChanged = 1;
  BuildingsChangedDistance = 0.0f;
  LastBuildingHit = LastSoldierHit = -1;
  ProductionBlock = 0;
  ViewWords[0] = ViewWords[1] = 0;
  // From here on the player counts as sitting at a computer, since other code tests ComputerId
  // against -1. A caller that wants another value must assign it after this setup.
  ComputerId = 0;
}

// Rebuilds the ranking from nothing. Each entry pairs a rating with a type id, and the rating is
// the one at the time of the call; it does not follow later changes by itself.
void cPlayer::RankAvailablePersonTypes() {
  PersonRanking.clear();
  for (int32_t id = 1; id < gGame.PersonTypeCount; ++id) {
    const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, id);
    if (row != nullptr && row->Id != 0 && PersonStates.Get(id) == kStateAvailable)
      PersonRanking.emplace(RatePlayerStrength(id), id);
  }
}

void cPlayer::ForbidBuildingChain(int32_t typeId) {
  // 0 is "extends nothing" in the extension columns, never a type to spread from.
  if (typeId <= 0 || typeId >= gGame.BuildingTypeCount)
    return;
  // One flag per row, shared by the whole recursion, so that it ends even if the extension columns
  // form a loop.
  auto visited = std::make_unique<bool[]>(static_cast<size_t>(gGame.BuildingTypeCount));
  ForbidBuildingChainFrom(typeId, visited);
}

// Forbids the type and then everything that extends it, directly or through other types. If 12
// extends 5 and 20 extends 12, forbidding 5 forbids all three, while forbidding 12 leaves 5 alone.
// typeId indexes visited unchecked, so it must be a valid row number.
void cPlayer::ForbidBuildingChainFrom(int32_t typeId, std::unique_ptr<bool[]>& visited) {
  visited[typeId] = true;
  BuildStates.Set(typeId, kStateForbidden);
  for (int32_t id = 1; id < gGame.BuildingTypeCount; ++id) {
    const cBuildingType* row = BuildingRow(id);
    // Either extension column is enough to be drawn in. The visited test also spares a type that
    // is reachable by two ways.
    if (row != nullptr && !visited[id] && (row->Id_B_ex1 == typeId || row->Id_B_ex2 == typeId))
      ForbidBuildingChainFrom(id, visited);
  }
}

// Returns the first match in the order of the building list, or null. Dead units and houses
// without a type or a town are passed over.
cUnit* cPlayer::FindHouse(int32_t typeId, bool anyLevel, bool onlyFinished) const {
  std::vector<int32_t> levels{typeId};
  // Goes along the chain in one direction to its last type and from there back in the other, so
  // the result covers the chain whichever level was asked for. This relies on the first chain
  // having at least one entry.
  if (anyLevel)
    levels = BuildingChain(BuildingChain(typeId, false, "FindHouse").back(), true, "FindHouse");
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (!unit->IsAlive() || house == nullptr || HouseOwner(house) != this || house->buildingType == nullptr)
      continue;
    if (onlyFinished && !ResearchIsFinished(house))
      continue;
    if (std::find(levels.begin(), levels.end(), house->buildingType->Id) != levels.end())
      return unit;
  }
  return nullptr;
}

// The common body of the five rs natives: one argument reads a state, two arguments write it and
// then read it back. The table number must belong to the array passed in, because it selects both
// the range check and the side effects.
int32_t cPlayer::StateNative(ResearchStateArray& array, int32_t which, ScriptCallContext* context,
                             ScriptConstant* result, const cRefPtr<ScriptExpressionList>& arguments) {
  result->AssignInt(0);
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  if (count != 1 && count != 2)
    return 0;
  int32_t id = 0;
  // An id that does not read as an integer ends the call with the result 0 set above, as does one
  // outside the table. Nothing is written in either case.
  if (!TryReadIntegerArg(values[0], &id))
    return 0;
  const int32_t state = count == 2 ? ReadIntegerArg(values[1]) : 0;
  if (id <= 0 || id >= TableRowCount(which))
    return 0;

  if (count == 2) {
    const int8_t stored = static_cast<int8_t>(state);
    switch (which) {
    case kBuildTable:
      // Forbidding spreads to every type that extends this one. The way back does not: making the
      // type available again changes this row only.
      array.Set(id, stored);
      if (state == kStateForbidden)
        ForbidBuildingChain(id);
      break;
    case kPersonTable:
      // Keeps the ranking in step with the states, since it lists available persons only. Entries
      // are ordered by rating, so the id has to be searched through all of them; erase hands back
      // the next entry and keeps the loop valid.
      if (state == kStateForbidden || state == kStateNeedsResearch) {
        for (auto entry = PersonRanking.begin(); entry != PersonRanking.end();)
          entry = entry->second == id ? PersonRanking.erase(entry) : std::next(entry);
      } else if (state == kStateAvailable) {
        PersonRanking.emplace(RatePlayerStrength(id), id);
      }
      // Any write of a person state marks the player's present towns, even if the value is the
      // same as before.
      for (int32_t t = 1; t < gGame.TownCount && gGame.Towns; ++t)
        if (cTown* town = gGame.Towns[t].Get(); town != nullptr && town->Present && town->OwnerPlayer == this)
          town->ProductionClassesStale = 1;
      array.Set(id, stored);
      break;
    case kUpgradeTable:
      // Every computer applies the upgrade in the same step, which sets the state there.
      if (state == kStateAvailable)
        RequestUpgradeApplication(id, this, nullptr, nullptr);
      else
        array.Set(id, stored);
      break;
    default:
      array.Set(id, stored);
      break;
    }
  }
  // Read from the array instead of echoing the argument. After an upgrade request it can still be
  // the earlier state, because this call itself did not write the new one.
  result->AssignInt(array.Get(id));
  return 0;
}

int32_t cPlayer::NativeRsBuild(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return StateNative(BuildStates, kBuildTable, context, result, arguments);
}

int32_t cPlayer::NativeRsPerson(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return StateNative(PersonStates, kPersonTable, context, result, arguments);
}

int32_t cPlayer::NativeRsItem(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return StateNative(ItemStates, kItemTable, context, result, arguments);
}

int32_t cPlayer::NativeRsSpell(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return StateNative(SpellStates, kSpellTable, context, result, arguments);
}

int32_t cPlayer::NativeRsUpgrade(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return StateNative(UpgradeStates, kUpgradeTable, context, result, arguments);
}

int32_t cPlayer::NativePopulace(ScriptCallContext*, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>&, uint32_t) {
  result->AssignInt(SumPlayerUnits(this));
  return 0;
}

int32_t cPlayer::NativeDomu(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                            uint32_t) {
  result->AssignInt(SumPlayerHouses(this));
  return 0;
}

int32_t cPlayer::NativeExistujeBudova(ScriptCallContext* context, ScriptConstant* result,
                                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant value;
  int32_t id = 0;
  // Asks for a finished house of exactly this type; other levels of its chain do not count. A
  // missing or unreadable argument leaves 0.
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) == 1 && TryReadIntegerArg(value, &id))
    result->AssignInt(FindHouse(id, false, true) != nullptr ? 1 : 0);
  return 0;
}

// Adds up a value from the person rows of the living soldiers, not from the soldiers themselves,
// so what happens to a single soldier matters only through its life, owner and row.
int32_t SumPlayerUnits(const cPlayer* player) {
  if (player == nullptr)
    return 0;
  int32_t sum = 0;
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cSoldier* soldier = unit->soldier;
    if (unit->IsAlive() && soldier != nullptr && soldier->OwnerPlayer == player &&
        soldier->PersonRow != nullptr)
      sum = WrapAdd(sum, soldier->PersonRow->base.properties[8]);
  }
  return sum;
}

// Counts finished, living houses only. HousingBonus is added once per house, and only where the
// type's Populace is nonzero: with a bonus of 2, houses of 10, 10 and 0 give 12 + 12 + 0 = 24.
int32_t SumPlayerHouses(const cPlayer* player) {
  if (player == nullptr)
    return 0;
  int32_t sum = 0;
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (!unit->IsAlive() || house == nullptr || HouseOwner(house) != player || !ResearchIsFinished(house))
      continue;
    if (house->buildingType->Populace != 0)
      sum = WrapAdd(sum, WrapAdd(house->buildingType->Populace, player->HousingBonus));
  }
  return sum;
}

// Returns a slot index, with 0 for no match. One common bit with the mask is enough, and a mask of
// 0 finds nothing. Houses still being built match as well.
int32_t FindPlayerHouseWithFlags(const cPlayer* player, uint32_t mask) {
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (house != nullptr && house->buildingType != nullptr && HouseOwner(house) == player &&
        (house->buildingType->tag & mask) != 0)
      return static_cast<int32_t>(unit->slotIndex);
  }
  return 0;
}

// Looks through the production queues and returns the first house of the player that has the type
// queued, finished or not; null when none does.
cUnit* FindPlayerHouseWithUnit(const cPlayer* player, int32_t personTypeId) {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (house == nullptr || HouseOwner(house) != player)
      continue;
    for (int32_t queued : house->productionQueue)
      if (queued == personTypeId)
        return unit;
  }
  return nullptr;
}
