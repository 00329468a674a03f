// Creating a building in its slot: the building part with its construction record, the town,
// the mine it stands on, its centre and corners, the footprint stamped over what stood there,
// sight, the building list, production limits, the aura and the building area. Creation is
// simulation code: every computer runs it with the same arguments.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitcreation.h"
#include "SGO/units.h"

#include <cstdlib>

namespace {

constexpr int32_t kMoneyDepositThing = 232;
constexpr int32_t kRawDepositThing = 233;
// The nearest-mine distance a player's mine planning starts again from.
constexpr float kCreationFarMineDistance = 2000000.0f;

cBuildingType* CreationBuildingRow(int32_t id) {
  cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, id);
  return row != nullptr && row->Id != 0 ? row : nullptr;
}

bool IsMineThing(const MapCell& cell) {
  const int32_t thing = std::abs(static_cast<int32_t>(cell.contents.thing));
  return thing == kMoneyDepositThing || thing == kRawDepositThing;
}

// The deposit a mine building's centre lies on: from the centre south-east, then south-west,
// while the cells belong to a deposit block, to the block's anchor; its entry in the map's
// deposit table, 0 for none.
int32_t FindMineRecord(const MapCoord& centre) {
  const cMapa& map = gWorld.mapa;
  MapCoord at = centre;
  for (int dir : {kDirSE, kDirSW})
    while (IsMineThing(map.Cell(at.x, at.y))) {
      const MapCoord next = gWorld.mapa.StepDirection(at, dir, 1);
      if (next == at || !IsMineThing(map.Cell(next.x, next.y)))
        break;
      at = next;
    }
  if (!IsMineThing(map.Cell(at.x, at.y)))
    return 0;
  for (int32_t n = 1; n <= map.depositCount && n < cMapa::kDeposits; ++n)
    if (map.deposits[n].x == at.x && map.deposits[n].y == at.y)
      return n;
  return 0;
}

void LinkAtFrontOfBuildings(cUnit& unit) {
  unit.prevInList = nullptr;
  unit.nextInList = gWorld.buildingListHead;
  if (unit.nextInList != nullptr)
    unit.nextInList->prevInList = &unit;
  gWorld.buildingListHead = &unit;
}

} // namespace

void cUnit::CreateBuilding(int32_t x, int32_t y, int32_t slot, int32_t buildingType, int32_t townIndex,
                           bool noSight, bool construct) {
  cBuildingType* row = CreationBuildingRow(buildingType);
  if (row == nullptr)
    return;
  cTown* town = RowAt(gGame.Towns, gGame.TownCount, townIndex);
  cMapa& map = gWorld.mapa;

  ResetSlot(slot, false, true);
  slotIndex = static_cast<uint32_t>(slot);
  cellX = x;
  cellY = y;
  direction = prevDirection = 0;
  frame = prevFrame = 0;
  flags = kUnitAlive;
  animationController = nullptr;
  animationTime = 0;
  flight.height = 0.0f;
  timer = nullptr;
  liveCellCount = rememberedCellCount = 0;
  seen = 0;
  visibleFootprintCells = 0;
  sightRadius = sightRadius2 = 0;
  aiRefreshCounter = static_cast<uint32_t>(slot % 18);

  // 1-3. The building part and its town.
  delete building;
  building = new cHouse;
  cHouse& house = *building;
  house.buildingType = row;
  house.info[0].town = town;
  house.townRef = town;
  if (town != nullptr) {
    town->AddHouse(slot);
  }
  cPlayer* owner = house.Owner();

  // 4. A finished building with the full hit points of its type.
  house.currentInfo = &house.info[0];
  house.unit = this;
  HouseInfo& live = house.info[0];
  live.buildCounter = row->Doba;
  live.damage = 0;
  live.hitPointsAccum = static_cast<float>(row->Zivotu);
  live.maxHitPoints = static_cast<int32_t>(live.hitPointsAccum);
  house.tag = house.money = house.rawMaterial = 0;
  animation = row->ObjectDefs[3];
  baseAnimation = nullptr;
  animationInUse = &animation;
  scaledSight = 0;

  // 6. Centre and corners of the footprint.
  const int32_t w = animation != nullptr ? animation->Size_LT : 1;
  const int32_t h = animation != nullptr ? animation->Size_RT : 1;
  const MapCoord anchor{x, y};
  const MapCoord centre = gWorld.mapa.StepDirection(gWorld.mapa.StepDirection(anchor, kDirNE, h / 2), kDirNW, w / 2);
  const MapCoord west = gWorld.mapa.StepDirection(anchor, kDirNW, w);
  const MapCoord east = gWorld.mapa.StepDirection(anchor, kDirNE, h);
  const MapCoord north = gWorld.mapa.StepDirection(east, kDirNW, w);

  // 5. A mine takes the deposit it stands on.
  const bool mine = row->IsMine();
  house.mineRecord = 0;
  if (mine) {
    if (const int32_t record = FindMineRecord(centre)) {
      house.money = map.deposits[record].firstAmount;
      house.rawMaterial = map.deposits[record].secondAmount;
      house.mineRecord = record;
    }
  }
  house.position[0] = centre.x;
  house.position[1] = centre.y;
  house.cornerWest[0] = west.x;
  house.cornerWest[1] = west.y;
  house.cornerEast[0] = east.x;
  house.cornerEast[1] = east.y;
  house.cornerNorth[0] = north.x;
  house.cornerNorth[1] = north.y;

  // 7. The coarse grid of buildings.
  if (map.IsInsideMap(centre.x, centre.y))
    map.buildingBuckets[cMapa::BucketOf(centre.x, centre.y)].insert(static_cast<uint16_t>(slot));

  // 8. The footprint: things that buildings clear and units standing there go.
  map.VisitThingCells(x, y, w, h, true, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
    if (!map.IsInsideMap(cx, cy))
      return;
    const int32_t thing = std::abs(static_cast<int32_t>(map.Cell(cx, cy).contents.thing));
    if (thing != 0 && thing < cObjekty::kDefinitions && gWorld.objekty.definitions[thing].Del_build)
      map.DeleteVec(cx, cy, false);
    const int32_t standing = std::abs(static_cast<int32_t>(map.Cell(cx, cy).contents.occupant));
    if (standing != 0 && standing != slot && standing < cObjekty::kUnitSlots &&
        gWorld.objekty.units[standing].IsAlive())
      gWorld.objekty.units[standing].Remove();
    MapCell& cell = map.Cell(cx, cy);
    const int32_t before = std::abs(static_cast<int32_t>(cell.contents.occupant));
    if (before != slot) {
      if (before != 0 && before < cObjekty::kUnitSlots && gWorld.objekty.units[before].liveCellCount > 0)
        --gWorld.objekty.units[before].liveCellCount;
      ++liveCellCount;
    }
    cell.contents.occupant = static_cast<int16_t>(-slot);
    if (map.SightGrid && (map.SightGrid[cMapa::GridIndex(cx, cy)] & 0x7FFF) != 0)
      ++visibleFootprintCells;
  });
  if (map.IsInsideMap(x, y))
    map.Cell(x, y).contents.occupant = static_cast<int16_t>(slot);
  lifted = 0;

  // 9-10. What the console player sees of it.
  if (visibleFootprintCells != 0) {
    seen = 1;
    MarkBuildingFootprint();
    RefreshFootprintCells();
  }
  if (!noSight && RelationToConsole())
    UpdateSight(true, -1, -1, -1, -1);

  // 11-13.
  SetupRestores();
  membersBuilt = 0;
  ClearMembers();
  house.ClearMembers();
  LinkAtFrontOfBuildings(*this);
  tacticalGroup = nullptr;

  // 14-18.
  if (mine && owner != nullptr) {
    owner->BuildingsChanged = 1;
    owner->BuildingsChangedDistance = kCreationFarMineDistance;
  }
  if (construct)
    house.StartConstruction();
  UpdatePlayerProductionBlocks(owner);
  if (row->Id_Vliv != 0)
    AttachAura(row->Id_Vliv);
  if (owner != nullptr)
    owner->MarkBuildArea(*this);

  // 19-21.
  const uint32_t computer = owner != nullptr ? static_cast<uint32_t>(owner->ComputerId) & 15u : 0u;
  netWord = (static_cast<uint32_t>(slot) & 0x0FFFFFFFu) | (computer << 28);
  // The building areas of a loading map are rebuilt when the load ends.
  if (map.loading == 0) {
    const MapCoord area = gWorld.mapa.StepDirection(anchor, kDirS, 5);
    map.ClaimBuildingArea(area.x, area.y, w + 10, h + 10);
  }
  requests.Clear();
  microOp.Clear();
  microOp.code = 255;
  inUse = 1;
  if (slot < SGO::kAckUnits)
    for (uint8_t& ack : gWorld.slotAcknowledged[slot])
      ack = 0;
  creationByte = 0;
}

int32_t cObjekty::CreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t noSight,
                                 uint8_t construct) {
  // Map files and peers name the rows: one outside the tables creates nothing.
  if (CreationBuildingRow(buildingType) == nullptr || town < 0 || town >= gGame.TownCount)
    return 0;
  const int32_t slot = FindFreeUnitSlot();
  if (slot == 0)
    return 0;
  units[slot].CreateBuilding(x, y, slot, buildingType, town, noSight != 0, construct != 0);
  return slot;
}
