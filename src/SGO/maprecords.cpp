// Buildings and soldiers of a map file: the record's checks, the unit's creation and the values
// the record gives it (progress and health, the stored amount, names, strength, behaviour, the
// aura and a pending move).
#include "SGO/maprecords.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/mapfile.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/language.h"

#include <algorithm>
#include <optional>

namespace {

// The building type that stands for itself: a deposit of its own, never part of a town.
constexpr uint32_t kOwnDepositType = 89;
// The influence whose aura a record's aura byte switches.
constexpr int32_t kRecordAura = 4;
// The aura byte of a record: as stored, else 1 for a type whose own influence is the aura's.
void ApplyAura(cUnit& unit, const std::optional<uint8_t>& stored, int32_t typeInfluence) {
  // Only the values 0 and 1 act here. Any other stored byte leaves the unit as creation made it,
  // and the check on has keeps a second aura from being attached.
  const uint8_t aura = stored ? *stored : (typeInfluence == kRecordAura ? 1 : 0);
  const bool has = unit.HasPropertyDeployer(kRecordAura);
  if (has && aura == 0)
    unit.RemovePropertyDeployers(kRecordAura);
  else if (!has && aura == 1)
    unit.AttachAura(kRecordAura);
}

} // namespace

// Creates the unit first, then overwrites its first HouseInfo with the stored state. Null means
// that the record was refused or no slot was given, and the object pass then leaves the cell
// without a building.
cUnit* MapRecordLoader::CreateBuilding(uint32_t ordinal, int32_t x, int32_t y) {
  const mapfile::MapBuildingRecord record = mFile.Building(ordinal);
  if (!record.valid || (record.town == 0 && record.type != kOwnDepositType))
    return nullptr;
  // The comparison is unsigned and comes before the cast, so a huge stored value is refused
  // instead of turning into a negative row index.
  if (record.type >= static_cast<uint32_t>(gGame.BuildingTypeCount))
    return nullptr;
  const cBuildingType* type =
      RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, static_cast<int32_t>(record.type));
  if (type == nullptr || type->Id == 0)
    return nullptr;
  // Type 89 goes to town 0 whatever town its record names; any other type with town 0 was turned
  // away above.
  const uint32_t townIndex = record.type == kOwnDepositType ? 0 : record.town;
  if (townIndex >= static_cast<uint32_t>(gGame.TownCount))
    return nullptr;
  cTown* town = gGame.Towns[static_cast<int32_t>(townIndex)].Get();

  const int32_t slot = gWorld.objekty.CreateBuilding(x, y, static_cast<int32_t>(record.type),
                                                     static_cast<int32_t>(townIndex), 1, 0);
  if (slot == 0)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  cHouse& house = *unit.building;
  HouseInfo& live = house.info[0];
  unit.sightValue = static_cast<float>(type->Dohled * 4);
  live.damage = 0;
  // ReadTowns put the hall's record number into Dane, so the hall is recognised by its ordinal
  // once its unit exists.
  if (town != nullptr && town->Dane == static_cast<int32_t>(ordinal))
    town->TownHall = &unit;

  if (record.progress)
    live.buildPercent = *record.progress;
  // Damage is taken from the maximum that creation set, so this must run before maxHitPoints is
  // scaled by progress below. With health 75 and a maximum of 400 it is 25 * 400 / 100 = 100.
  live.damage = (100 - static_cast<int32_t>(record.health)) * live.maxHitPoints / 100;
  const int32_t p = live.buildPercent;
  live.buildCounter = type->Doba * p / 100;
  live.hitPointsAccum = static_cast<float>(p) / 100.0f * static_cast<float>(type->Zivotu);
  // An unfinished building has a proportional maximum: Zivotu 400 at 50 percent gives 200, and
  // damage of 100 then leaves 100 hit points. The maximum never falls below 1, and a result one
  // short of Zivotu is raised to it.
  int32_t hitPoints = std::max(static_cast<int32_t>(live.hitPointsAccum), 1);
  if (hitPoints + 1 == type->Zivotu)
    hitPoints = type->Zivotu;
  live.maxHitPoints = hitPoints;
  live.hitPoints = std::max(hitPoints - live.damage, 0);
  // The second info is a copy, so it has to be taken after the last change to live.
  house.info[1] = live;
  house.UpdateBuilding(true);
  unit.animationInUse = &unit.animation;
  house.currentInfo = &house.info[0];

  // The mine code takes the amount from the tag.
  house.tag = static_cast<int32_t>(record.amount);
  // For a mine, SettleMine later moves the tag into one of these two, and LoadMapFiles derives
  // stockStep from the tag before clearing it.
  house.money = house.rawMaterial = 0;
  unit.mapByte2 = record.unitByte2;
  ApplyAura(unit, record.aura, type->Id_Vliv);
  // The definitions the map's units use are marked while the objects are read; the map tables
  // step clears every mark again.
  if (sObjectDefinition* shown = unit.CurrentAnimation())
    gWorld.objekty.MarkLoaded(*shown);
  return &unit;
}

// Walks the name table in a circle from the entry after the last one handed out, so successive
// soldiers get different names while the race has several. When false is returned, name and
// mLastName are unchanged.
bool MapRecordLoader::NextListedName(int32_t raceId, const char*& name) {
  const int32_t count = gLang.NameCount();
  const sNameEntry* names = gLang.Names();
  // The race becomes a bit of a 32-bit mask, race 1 being bit 0, so ids outside 1 to 31 have no
  // usable bit.
  if (count <= 0 || names == nullptr || raceId < 1 || raceId > 31)
    return false;
  const int32_t bit = 1 << (raceId - 1);
  for (int32_t i = 1; i <= count; ++i) {
    // The second modulo keeps the index in range even for a negative mLastName. With 5 names and
    // mLastName 4, the first try is entry 0; the last try is entry 4 itself, so a race with a
    // single name gets it again.
    const int32_t at = ((mLastName + i) % count + count) % count;
    if ((names[at].raceMask & bit) != 0) {
      mLastName = at;
      name = names[at].name;
      return true;
    }
  }
  return false;
}

cUnit* MapRecordLoader::CreateSoldier(uint32_t ordinal, int32_t x, int32_t y) {
  const mapfile::MapSoldierRecord record = mFile.Soldier(ordinal);
  // The record carries its own position, and a cell that refers to a soldier stored for another
  // place creates nothing.
  if (!record.valid || record.x != x || record.y != y)
    return nullptr;
  if (record.type >= static_cast<uint32_t>(gGame.PersonTypeCount) ||
      record.owner >= static_cast<uint32_t>(gGame.PlayerCount))
    return nullptr;
  const cPersonType* type =
      RowAt(gGame.PersonTypes, gGame.PersonTypeCount, static_cast<int32_t>(record.type));
  cPlayer* owner = gGame.PlayerAt(static_cast<int32_t>(record.owner));
  if (type == nullptr || type->Id == 0 || owner == nullptr)
    return nullptr;
  const int32_t slot =
      gWorld.objekty.CreateUnit(x, y, static_cast<int32_t>(record.type), static_cast<int32_t>(record.owner),
                                static_cast<uint8_t>(record.direction), 0, 1, nullptr, 0);
  if (slot == 0)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[slot];
  cSoldier& soldier = *unit.soldier;
  int32_t* base = soldier.BaseProps.properties;
  int32_t* current = soldier.CurrentProps.properties;

  // A negative mana period stands for no mana at all, so both the amount and the period are
  // cleared.
  if (base[sProperties::kManaPeriod] < 0)
    base[sProperties::kMana] = base[sProperties::kManaPeriod] = current[sProperties::kMana] = current[sProperties::kManaPeriod] = 0;

  if (!record.name.empty() && record.name != type->Name) {
    const std::string translated = mapfile::ReadTranslatedName(record.name);
    soldier.Name = translated;
    // A name the language does not know gives way to the next listed name of the race; with
    // none for the race the stored name stays.
    const char* listed = nullptr;
    if (translated == record.name && type->Race != nullptr && NextListedName(type->Race->Id, listed))
      soldier.Name = listed;
  }

  // In these fields -1 means not stored, and the value from creation stays.
  if (record.attack != -1)
    base[sProperties::kAttack] = record.attack;
  if (record.defence != -1)
    base[sProperties::kDefence] = record.defence;
  if (record.baseHitPoints && *record.baseHitPoints != -1)
    base[sProperties::kHitPoints] = *record.baseHitPoints;
  soldier.tag = static_cast<int32_t>(record.value);

  AICommand& behaviour = unit.behaviour;
  if (owner->Control.flag == 0) {
    behaviour.SetMode(1);
    behaviour.RestoreUsePolicy = 2;
  } else {
    behaviour.RestoreUsePolicy = 1;
  }
  static constexpr uint32_t kModeOfBehaviour[] = {3, 0, 5};
  // The stored behaviour overrides the mode chosen by owner: 0 gives mode 3, 1 gives 0 and 2 gives
  // 5. From 3 upwards the mode set so far remains.
  if (record.behaviour < 3)
    behaviour.SetMode(kModeOfBehaviour[record.behaviour]);

  // The copy must follow the stored overrides of the base values and precede the current hit
  // points, which it would overwrite.
  soldier.CurrentProps = soldier.BaseProps;
  current[sProperties::kCarriedMoney] = current[sProperties::kCarriedRawMaterial] = 0;
  unit.mapByte1 = record.unitByte1;
  soldier.BaseProps.invisible = record.invisible ? *record.invisible : static_cast<uint8_t>(type->base.invisible);
  unit.mapByte2 = record.unitByte2;
  ApplyAura(unit, record.aura, type->Id_Vliv);

  // Mode -1 stores a percentage of the base hit points, so 50 with a base of 80 gives 40; any
  // other mode stores the number itself.
  current[sProperties::kHitPoints] =
      record.hitPointMode == -1 ? record.currentHitPoints * base[sProperties::kHitPoints] / 100 : record.currentHitPoints;
  unit.animationInUse = &unit.animation;
  unit.offsetInUse = &unit.offsetA;
  unit.pairX = unit.pairY = 0;
  // Only 0, 0 means that no move is pending; a destination with a single zero coordinate still
  // counts.
  if (record.destinationX != 0 || record.destinationY != 0) {
    unit.pendingMoveX = record.destinationX;
    unit.pendingMoveY = record.destinationY;
    unit.pendingMove = 1;
  }
  // A soldier marks the definitions of all its type's animation groups, while a building marks
  // just the one it shows.
  for (const AnimGroup& group : type->AnimGroups)
    for (sObjectDefinition* definition : group.defs)
      if (definition != nullptr)
        gWorld.objekty.MarkLoaded(*definition);
  return &unit;
}
