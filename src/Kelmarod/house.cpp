// The building part: construction, the refresh after every change of progress, type or health,
// change of type and forced completion, the saved forms and clearing.
#include "Kelmarod/house.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/units.h"
#include "SGO/worldservices.h"
#include "ai/tacticalgroup.h"
#include "utils/fixedpool.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The report of a finished building, posted once to the console player.
constexpr int32_t kReportBuildingFinished = 9;
// Tag bit of a building type whose completion unlocks the barracks persons of the owner's race.
constexpr uint32_t kTagUnlocksBarracks = 1u << 10;
// The amount one construction step adds to the counter.
constexpr int32_t kConstructionStep = 60;

// Divisions by the construction length of a type take a length below 1 as 1, so that a broken
// table row cannot divide by zero.
int32_t Length(const cBuildingType& type) { return std::max(type.Doba, 1); }

// The hit points a site has for its accumulator: the truncation, at least 1, and the full value
// when it falls one short of it.
int32_t HitPointsOf(float accum, int32_t full, bool atLeastFull) {
  int32_t hp = std::max(static_cast<int32_t>(accum), 1);
  if (atLeastFull ? hp + 1 >= full : hp + 1 == full)
    hp = full;
  return hp;
}

// A counted dword of "id + 1" of a row of a game table: loading an id the table does not have
// fails the load, as a saved building without its row cannot be rebuilt.
template <typename Row>
void SerializeTableRow(SerialArchive& archive, Row*& row, const std::unique_ptr<cRefPtr<Row>[]>& rows,
                       int32_t count) {
  uint32_t id = row != nullptr ? static_cast<uint32_t>(row->ID) + 1 : 0;
  archive.SerializeDword(id);
  if (!archive.IsLoading())
    return;
  row = id != 0 && id <= static_cast<uint32_t>(INT32_MAX) ? RowAt(rows, count, static_cast<int32_t>(id - 1))
                                                          : nullptr;
  if (id != 0 && row == nullptr)
    throw -10;
}

} // namespace

void HouseInfo::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (archive.IsLoading() && (version < 1 || version > 2))
    throw -10;
  archive.SerializeByte(buildPercent);
  archive.SerializeDword(damage);
  archive.SerializeDword(buildCounter);
  archive.SerializeDword(maxHitPoints);
  archive.SerializeDword(hitPoints);
  archive.SerializeDword(mana);
  archive.SerializeDword(maxMana);
  archive.SerializeDword(hitPointsAccum);
  SerializeTableRow(archive, town, gGame.Towns, gGame.TownCount);
  if (archive.IsLoading())
    mark = -1;
  if (version >= 2)
    archive.SerializeDword(mark);
}

void HouseInfo::Clear() {
  town = nullptr;
  mark = -1;
}

cHouse::cHouse() = default;

void* cHouse::operator new(size_t size) { return RecordPool<cHouse>::Allocate(size); }

void cHouse::operator delete(void* p, size_t size) { RecordPool<cHouse>::Release(p, size); }

cHouse::~cHouse() { ClearMembers(); }

void cHouse::Serialize(SerialArchive& archive) {
  const bool loading = archive.IsLoading() != 0;
  uint8_t version = 3;
  archive.SerializeByte(version);
  if (loading && (version < 1 || version > 3))
    throw -10;

  uint32_t typeId = buildingType != nullptr ? static_cast<uint32_t>(buildingType->Id) + 1 : 0;
  archive.SerializeDword(typeId);
  if (loading) {
    buildingType = nullptr;
    if (typeId != 0) {
      const int32_t id = typeId <= static_cast<uint32_t>(INT32_MAX) ? static_cast<int32_t>(typeId - 1) : -1;
      buildingType = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id);
      if (buildingType == nullptr || buildingType->Id != id)
        throw -10;
    }
  }
  uint32_t slot = unit != nullptr ? unit->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (loading) {
    if (slot > static_cast<uint32_t>(kUnitTableSlots))
      throw -10;
    unit = slot != 0 ? &gWorld.objekty.units[slot - 1] : nullptr;
  }
  archive.SerializeDword(tag);
  archive.SerializeDword(money);
  archive.SerializeDword(rawMaterial);
  archive.SerializeDword(stockStep);
  archive.SerializePair(rallyPoint[0], rallyPoint[1]);
  target.Serialize(archive);
  archive.SerializeObject(info[0]);
  archive.SerializeObject(info[1]);
  archive.SerializeDword(mineRecord);
  // A record number beyond the map's deposit table names no deposit.
  if (loading && (mineRecord < 0 || mineRecord >= cMapa::kDeposits))
    mineRecord = 0;

  uint32_t queued = static_cast<uint32_t>(productionQueue.size());
  archive.SerializeDword(queued);
  if (loading) {
    archive.RequireCount(queued, 4);
    productionQueue.clear();
    for (uint32_t i = 0; i < queued; ++i) {
      int32_t id = 0;
      archive.SerializeDword(id);
      productionQueue.push_back(id);
    }
  } else {
    for (int32_t id : productionQueue)
      archive.SerializeDword(id);
  }

  uint32_t hidden = currentInfo == &info[1] ? 1 : 0;
  archive.SerializeDword(hidden);
  if (loading)
    currentInfo = hidden != 0 ? &info[1] : &info[0];

  for (cSoldier*& member : myGroup) {
    uint32_t memberSlot =
        member != nullptr && member->UnitPtr != nullptr ? member->UnitPtr->slotIndex + 1 : 0;
    archive.SerializeDword(memberSlot);
    // A member beyond the unit table is no member.
    if (loading)
      member = memberSlot != 0 && memberSlot <= static_cast<uint32_t>(kUnitTableSlots)
                   ? gWorld.objekty.units[memberSlot - 1].soldier
                   : nullptr;
  }
  if (loading)
    townRef = info[0].town;

  archive.SerializeBool(exploded);

  uint32_t position1 = 0;
  if (!loading && group) {
    uint32_t i = 1;
    for (const cRefPtr<cTacticalGroup>& g : gGame.TacticalGroups) {
      if (g.Get() == group.Get()) {
        position1 = i;
        break;
      }
      ++i;
    }
  }
  archive.SerializeDword(position1);
  if (loading) {
    group = nullptr;
    uint32_t i = 1;
    for (const cRefPtr<cTacticalGroup>& g : gGame.TacticalGroups) {
      if (i++ == position1) {
        group = g;
        break;
      }
    }
  }

  archive.SerializePair(position[0], position[1]);
  archive.SerializePair(cornerWest[0], cornerWest[1]);
  archive.SerializePair(cornerEast[0], cornerEast[1]);
  archive.SerializePair(cornerNorth[0], cornerNorth[1]);
  if (loading) {
    lastWorkerVisit = 0;
    completionReported = false;
  }
  if (version >= 2)
    archive.SerializeDword(lastWorkerVisit);
  if (version >= 3)
    archive.SerializeBool(completionReported);
  if (loading)
    membersRegistered = false;
}

cSerializable* cHouse::CreateInstance() { return CreateScriptInstance<cHouse>(); }

void cHouse::ClearMembers() {
  membersRegistered = false;
  ScriptAutomaticBodkable::ClearMembers();
}

void cHouse::Clear() {
  info[0].Clear();
  info[1].Clear();
  townRef = nullptr;
  buildingType = nullptr;
  unit = nullptr;
  commander = nullptr;
  for (cSoldier*& member : myGroup)
    member = nullptr;
  exploded = false;
  group = nullptr;
  completionReported = false;
  membersRegistered = false;
}

cPlayer* cHouse::Owner() const { return info[0].town != nullptr ? info[0].town->OwnerPlayer : nullptr; }

void cHouse::StartConstruction() {
  if (buildingType == nullptr)
    return;
  if (cPlayer* owner = Owner())
    ++owner->PostavilDomu;
  HouseInfo& live = info[0];
  const cBuildingType& type = *buildingType;
  live.buildCounter = 1;
  live.buildPercent = static_cast<uint8_t>(100 / Length(type));
  live.hitPointsAccum = static_cast<float>(type.Zivotu) / static_cast<float>(Length(type));
  live.maxHitPoints = HitPointsOf(live.hitPointsAccum, type.Zivotu, true);
  live.hitPoints = live.maxHitPoints - live.damage;
  UpdateBuilding(false);
}

void cHouse::ConstructionStep() {
  if (buildingType == nullptr)
    return;
  HouseInfo& live = info[0];
  const cBuildingType& type = *buildingType;
  if (live.buildCounter >= type.Doba)
    return;
  live.buildCounter = std::min(live.buildCounter + kConstructionStep, type.Doba);
  live.buildPercent = static_cast<uint8_t>(live.buildCounter * 100 / Length(type));
  // The last step is cut short by the length but would add a whole step's points, and the start
  // has added a part already: a site never holds more than the finished building.
  live.hitPointsAccum = std::min(live.hitPointsAccum + static_cast<float>(type.Zivotu) /
                                                           static_cast<float>(Length(type)) * 60.0f,
                                 static_cast<float>(type.Zivotu));
  live.maxHitPoints = HitPointsOf(live.hitPointsAccum, type.Zivotu, false);
  live.hitPoints = std::max(live.maxHitPoints - live.damage, 0);
  UpdateBuilding(false);
}

void cHouse::UpdateBuilding(bool quiet) {
  if (buildingType == nullptr || unit == nullptr)
    return;
  const cBuildingType& type = *buildingType;
  HouseInfo& live = info[0];
  // A progress byte from a save or a map may exceed 100: the finished picture is the last.
  unit->animation = type.ObjectDefs[std::min(live.buildPercent / 33, 3)];
  const int32_t r = gGame.ScaleByDaylight(type.Dohled - 1, unit);
  const uint8_t oldSight = unit->scaledSight;
  unit->scaledSight = static_cast<uint8_t>(r * live.buildPercent / 100 + 1);
  if (!quiet && unit->scaledSight != oldSight && unit->RelationToConsole())
    unit->UpdateSight(true, -1, -1, -1, -1);
  commander = nullptr;
  if (live.buildCounter != type.Doba)
    return;

  cPlayer* owner = Owner();
  UpdatePlayerProductionBlocks(owner);
  if ((type.tag & kTagUnlocksBarracks) != 0 && owner != nullptr) {
    for (int32_t id = 1; id < gGame.PersonTypeCount; ++id) {
      const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, id);
      if (row != nullptr && row->vKasarnach != 0 && row->Race == owner->Race)
        owner->PersonStates.Set(id, kStateAvailable);
    }
    owner->RankAvailablePersonTypes();
  }
  unit->StartRestores();
  if (owner != nullptr && owner == gGame.ConsolePlayer && !completionReported) {
    completionReported = true;
    if (gWorldServices.postReport != nullptr)
      gWorldServices.postReport(kReportBuildingFinished, position[0], position[1], true);
  }
}

void cHouse::RefreshAfterChange() {
  UpdateBuilding(false);
  // The circle is drawn anew for the new sight.
  if (unit->RelationToConsole()) {
    unit->UpdateSight(false, -1, -1, -1, -1);
    unit->UpdateSight(true, 0, 0, -1, -1);
  }
  // The members, the building's and the unit's that take them, are filled again at the next
  // look-up, and the world redraws the building.
  ClearMembers();
  unit->ClearMembers();
  ViewUnchangedFlag = 0;
}

void cHouse::ChangeType(int32_t typeId) {
  cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, typeId);
  if (row == nullptr || row->Id == 0 || buildingType == nullptr || unit == nullptr)
    return;
  const cBuildingType& old = *buildingType;
  HouseInfo& live = info[0];
  const int32_t oldHitPoints = live.hitPoints;
  buildingType = row;
  live.maxHitPoints = row->Zivotu;
  // A type without hit points has no health ratio to keep: the new one starts whole.
  live.hitPoints =
      old.Zivotu > 0
          ? static_cast<int32_t>(static_cast<float>(row->Zivotu) *
                                 (static_cast<float>(oldHitPoints) / static_cast<float>(old.Zivotu)))
          : row->Zivotu;
  live.buildPercent = static_cast<uint8_t>(live.buildCounter * 100 / Length(old));
  unit->scaledSight = static_cast<uint8_t>(gGame.ScaleByDaylight(row->Dohled, unit));
  // A finished building stays finished; so does a site already past the new type's length,
  // which would otherwise never be stepped or finished again.
  if (live.buildCounter == old.Doba || live.buildCounter >= row->Doba)
    live.buildCounter = row->Doba;
  RefreshAfterChange();
}

void cHouse::FinishConstruction() {
  if (buildingType == nullptr || unit == nullptr)
    return;
  HouseInfo& live = info[0];
  live.buildCounter = buildingType->Doba;
  live.buildPercent = 100;
  unit->scaledSight = static_cast<uint8_t>(gGame.ScaleByDaylight(buildingType->Dohled, unit));
  RefreshAfterChange();
}

namespace minequeries {

// The deposit thing of a live mine building that is not destroyed; 0 for anything else.
int32_t MineThing(const cUnit* unit) {
  if (unit == nullptr || !unit->IsAlive() || unit->building == nullptr)
    return 0;
  const cHouse& house = *unit->building;
  const cBuildingType* type = house.buildingType;
  if (type == nullptr || house.info[0].damage >= house.info[0].maxHitPoints || !type->IsMine())
    return 0;
  return (type->SpecialFlags & 2u) != 0 ? 233 : 232;
}

bool OnItsDeposit(const cUnit& unit, int32_t mineThing) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(unit.cellX, unit.cellY) &&
         std::abs(static_cast<int32_t>(map.Cell(unit.cellX, unit.cellY).contents.thing)) == mineThing;
}

} // namespace minequeries

bool IsMineWorkable(const cUnit* unit, bool finishedRequired) {
  const int32_t mineThing = minequeries::MineThing(unit);
  if (mineThing == 0 || !minequeries::OnItsDeposit(*unit, mineThing))
    return false;
  return !finishedRequired || unit->building->info[0].buildCounter == unit->building->buildingType->Doba;
}

bool MineHasFreePlace(const cUnit* unit) { return minequeries::MineThing(unit) != 0; }

bool MineIsExhausted(const cUnit* unit) {
  const int32_t mineThing = minequeries::MineThing(unit);
  return mineThing != 0 && !minequeries::OnItsDeposit(*unit, mineThing);
}

int32_t GetMineRemaining(const cUnit* unit) {
  if (unit == nullptr || unit->building == nullptr)
    return 0;
  const int32_t record = unit->building->mineRecord;
  if (record <= 0 || record >= cMapa::kDeposits)
    return 0;
  const sDeposit& deposit = gWorld.mapa.deposits[record];
  return deposit.firstAmount != 0 ? deposit.firstAmount : deposit.secondAmount;
}
