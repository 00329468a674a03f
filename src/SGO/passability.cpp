// Whether a unit may stand on a cell, whether a soldier or a building may be placed with its
// whole footprint, and whether the path search may use a cell. The twin tests differ in small
// rules (the self exception, terrain 9, the ignored unit), which the options below carry.
#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/mapthings.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/units.h"

#include <cstdlib>

// The sign of a thing number is dropped, so -57 and 57 name the same definition. 0 and numbers
// above kMaxThingId give null, which callers read as an empty cell.
const sObjectDefinition* ThingDefinition(int32_t thing) {
  thing = std::abs(thing);
  if (thing < 1 || thing > kMaxThingId)
    return nullptr;
  return &gWorld.objekty.definitions[thing];
}

// True guarantees that ThingDefinition finds a record for the same number; IsCellPassable relies
// on this when it reads the kind without a null check.
bool IsBlockingThing(int32_t thing) {
  const sObjectDefinition* definition = ThingDefinition(thing);
  return definition != nullptr && !definition->PRUCHOZI;
}

// Kind 3, a unit, blocks even when its record is marked PRUCHOZI; for the other kinds that mark
// opens the cell.
bool IsBlockingOccupant(const cUnit& unit) {
  const sObjectDefinition* animation = unit.CurrentAnimation();
  // A unit without a record still takes its cell.
  return animation == nullptr || !animation->PRUCHOZI || animation->kind == 3;
}

// shotBlock is a 1-based index, so 1 reads shotBlocks[0]. 0 and numbers past the table count as no
// shot.
bool HasBlockingShot(const cMapa& map, const MapCell& cell) {
  if (cell.shotBlock == 0 || cell.shotBlock > cMapa::kShotBlocks)
    return false;
  return map.shotBlocks[cell.shotBlock - 1].blocking > 0;
}

namespace {

// Accepts either sign, so -12 and 12 both give slot 12, and 0 gives null. Unlike UnitInSlot it
// also reaches the slots from 1000 up, so a probe unit of the path search can be the mover.
const cUnit* UnitAt(int32_t occupant) {
  occupant = std::abs(occupant);
  return occupant != 0 && occupant < cObjekty::kUnitSlots ? &gWorld.objekty.units[occupant] : nullptr;
}

bool IsWaterOrWall(int kind) { return kind == 9 || kind == 13 || kind == 14; }

// The terrain rule of a soldier type; walkersOnlyForNine leaves flyers and swimmers free of
// terrain 9, as the type test does (the unit tests refuse 9 to every soldier).
bool TerrainAllows(const PersonTraits& traits, int kind, bool nineForEveryone) {
  const bool water = kind == 13 || kind == 14;
  if (kind == 9 && (nineForEveryone || (!traits.flies && !traits.swims)))
    return false;
  // Tested before flying: a type that swims may stand on 13 and 14 only, even if it also flies.
  if (traits.swims)
    return water;
  if (!traits.flies && water)
    return false;
  return true;
}

// The wall rule: the cell and its 8 neighbours (clamped) must carry no wall. With
// exploredOnly, cells the local player has not explored do not count.
bool WallsAllow(const cMapa& map, int32_t x, int32_t y, bool exploredOnly) {
  // Spares the nine cell lookups on a map without walls.
  if (gWorld.mapHasWalls == 0)
    return true;
  auto blocks = [&](int32_t cx, int32_t cy) {
    const MapCell& cell = map.Cell(cx, cy);
    return cell.wallTexture != 0 && (!exploredOnly || cell.explored);
  };
  if (blocks(x, y))
    return false;
  // Because neighbours count too, a wall at (10, 10) closes the whole square from (9, 9) to (11,
  // 11).
  for (int dir = 0; dir < 8; ++dir) {
    MapCoord at;
    map.StepDirection(at, x, y, dir, 1);
    if (blocks(at.x, at.y))
      return false;
  }
  return true;
}

// The type test shared by CanStandAt and CanStandAtIgnoring.
bool TypeMayStand(const cMapa& map, int32_t x, int32_t y, int32_t soldierType, int32_t ignoredUnit) {
  // Must come first, since the cell is read right after it.
  if (!map.IsInnerArea(x, y))
    return false;
  const MapCell& cell = map.Cell(x, y);
  if (HasBlockingShot(map, cell) || IsBlockingThing(cell.contents.thing))
    return false;
  const cUnit* occupant = UnitAt(cell.contents.occupant);
  // An ignoredUnit of 0 ignores nobody, because an occupant of 0 has already given a null pointer.
  if (occupant != nullptr && std::abs(cell.contents.occupant) != ignoredUnit && IsBlockingOccupant(*occupant))
    return false;
  if (!TerrainAllows(PersonTypeTraits(soldierType), cell.terrainType, false))
    return false;
  return WallsAllow(map, x, y, false);
}

} // namespace

bool cMapa::CanUnitStandAt(int32_t x, int32_t y, int32_t unitId) const {
  if (!IsInnerArea(x, y))
    return false;
  const MapCell& cell = Cell(x, y);
  if (HasBlockingShot(*this, cell) || IsBlockingThing(cell.contents.thing))
    return false;
  const cUnit* occupant = UnitAt(cell.contents.occupant);
  // The unit's own number does not block it, so a large unit can be tested on cells its present
  // footprint already covers.
  if (occupant != nullptr && std::abs(cell.contents.occupant) != unitId && IsBlockingOccupant(*occupant))
    return false;
  const cUnit* unit = UnitAt(unitId);
  // Only soldiers have a terrain rule; for a building, or a unitId that names no slot, the terrain
  // is not checked at all.
  if (unit != nullptr && unit->soldier != nullptr &&
      !TerrainAllows(UnitPersonTraits(*unit), cell.terrainType, true))
    return false;
  return WallsAllow(*this, x, y, false);
}

bool cMapa::CanStandAt(int32_t x, int32_t y, int32_t soldierType) const {
  return TypeMayStand(*this, x, y, soldierType, 0);
}

bool cMapa::CanStandAtIgnoring(int32_t x, int32_t y, int32_t soldierType, int32_t ignoredUnit) const {
  return TypeMayStand(*this, x, y, soldierType, ignoredUnit);
}

// Answers from what the player knows: live contents where the cell is in view or useLive is set,
// otherwise the remembered ones. Several cases return true early and so skip the later thing,
// terrain and wall tests; moving a test changes which cells count as open.
bool cMapa::IsCellPassable(int32_t x, int32_t y, int32_t unitId, bool useLive, int32_t ignoreA,
                           int32_t ignoreB, bool* buildingHit, bool* gateHit) const {
  // Both outputs are cleared before the first return, so the caller never reads an old value.
  if (buildingHit != nullptr)
    *buildingHit = false;
  if (gateHit != nullptr)
    *gateHit = false;
  if (!IsInnerArea(x, y))
    return false;
  const MapCell& cell = Cell(x, y);
  const bool live = useLive || cell.fogged == 0;
  const CellContents& contents = live ? cell.contents : cell.remembered;
  // A fogged cell that was never explored is not known: its thing, blocking occupant and terrain
  // are passed over, and only explored walls near it can still refuse it.
  const bool known = live || cell.explored != 0;
  if (live && HasBlockingShot(*this, cell))
    return false;

  const int32_t o = std::abs(static_cast<int32_t>(contents.occupant));
  const cUnit* occupant = UnitAt(o);
  if (occupant != nullptr) {
    // o is not 0 here, so passing 0 for ignoreA or ignoreB ignores nobody.
    if (o == ignoreA || o == ignoreB)
      return true;
    // The window is 120 ms: a soldier that arrived at 5000 leaves the cell open up to 5119, and
    // from 5120 on it is tested like a standing one.
    const uint32_t now = GameTimeMs();
    // A soldier that is walking will have left the cell by the time the mover gets there.
    if (occupant->soldier != nullptr && occupant->lastArrivalTime + 120u > now)
      return true;
  }

  if (known) {
    if (IsBlockingThing(contents.thing)) {
      const int kind = ThingDefinition(contents.thing)->kind;
      // With gateHit given, a gate (kind 4 or 5) is reported and the tests go on, so gateHit can
      // be true while the result is still false. Without it a gate blocks like any other thing.
      if (gateHit == nullptr || (kind != 4 && kind != 5))
        return false;
      *gateHit = true;
    }
    if (occupant != nullptr && o != unitId && IsBlockingOccupant(*occupant)) {
      if (occupant->soldier != nullptr) {
        const cUnit* mover = UnitAt(unitId);
        const cPlayer* moverOwner = mover != nullptr ? mover->GetOwner() : nullptr;
        const int32_t owner = moverOwner != nullptr ? moverOwner->ID : -1;
        // A soldier the mover's owner cannot see does not block, so the path does not give it
        // away. A mover without an owner asks as player -1.
        if (occupant->soldier->GetVisibilityFor(owner) == 0)
          return true;
      }
      if (occupant->building != nullptr && buildingHit != nullptr)
        *buildingHit = true;
      return false;
    }
    const cUnit* mover = UnitAt(unitId);
    if (mover != nullptr && mover->soldier != nullptr &&
        !TerrainAllows(UnitPersonTraits(*mover), cell.terrainType, true))
      return false;
  }
  // In a cell that is not live, walls the local player has not explored are left out, so the
  // answer does not reveal them.
  return WallsAllow(*this, x, y, !live);
}

// Has no mover: it reads the live contents whatever the fog, lets only buildings count as
// occupants, and refuses water to everyone. Soldiers and shots do not matter here.
bool cMapa::IsCellFreeForNav(int32_t x, int32_t y) const {
  if (!IsInnerArea(x, y))
    return false;
  const MapCell& cell = Cell(x, y);
  if (IsBlockingThing(cell.contents.thing))
    return false;
  const cUnit* occupant = UnitAt(cell.contents.occupant);
  if (occupant != nullptr && occupant->building != nullptr)
    return false;
  if (IsWaterOrWall(cell.terrainType))
    return false;
  return WallsAllow(*this, x, y, false);
}

bool cMapa::CanPlaceObjectAt(int32_t x, int32_t y, int32_t unitId, uint8_t dir, int32_t w, int32_t h) const {
  const cUnit* unit = UnitAt(unitId);
  if (unit == nullptr)
    return CanUnitStandAt(x, y, unitId);
  if (dir == kDirNone)
    dir = unit->direction;
  const sObjectDefinition* animation = unit->CurrentAnimation();
  // The record's size is used only when both w and h are 0; a caller's own size wins.
  if (w == 0 && h == 0 && animation != nullptr) {
    w = animation->Size_LT;
    h = animation->Size_RT;
  }
  // For a flyer only the anchor cell is checked, and only against the map's inner area.
  if (unit->soldier != nullptr && UnitPersonTraits(*unit).flies)
    return IsInnerArea(x, y);
  // 0 by 0 remains when the unit has no record; it then takes one cell.
  if ((w == 1 && h == 1) || (w == 0 && h == 0))
    return CanUnitStandAt(x, y, unitId);
  bool all = true;
  // The visitor returns nothing and cannot stop the walk; after the first refusal the && merely
  // skips the remaining tests.
  VisitFootprint(x, y, w, h, dir,
                 [&](int32_t cx, int32_t cy) { all = all && CanUnitStandAt(cx, cy, unitId); });
  return all;
}

bool cMapa::CanPlaceSoldierTypeAt(int32_t x, int32_t y, int32_t soldierType, uint8_t dir) const {
  const PersonTraits traits = PersonTypeTraits(soldierType);
  if (traits.flies)
    return IsInnerArea(x, y);
  // A type without an animation record stands on one cell.
  const int32_t w = traits.animation != nullptr ? traits.animation->Size_LT : 1;
  const int32_t h = traits.animation != nullptr ? traits.animation->Size_RT : 1;
  // One-cell types are tested without regard to dir.
  if (w == 1 && h == 1)
    return CanStandAt(x, y, soldierType);
  if (dir == kDirNone)
    return true;
  bool all = true;
  VisitFootprint(x, y, w, h, dir,
                 [&](int32_t cx, int32_t cy) { all = all && CanStandAt(cx, cy, soldierType); });
  return all;
}

bool CanPlaceBuildingAt(int32_t x, int32_t y, int32_t buildingType, int32_t flags, int32_t owner) {
  const sObjectDefinition* animation = BuildingTypeAnimation(buildingType);
  // A type without a record or without footprint rows is accepted without looking at the map.
  if (animation == nullptr || animation->Size_LT < 1)
    return true;
  const cMapa& map = gWorld.mapa;
  const cPlayer* player = gGame.PlayerAt(owner);
  bool all = true;
  map.VisitThingCells(x, y, animation->Size_LT, animation->Size_RT, false,
                      [&](int32_t cx, int32_t cy, int32_t, int32_t) {
                        if (!all)
                          return;
                        if (!map.IsInnerArea(cx, cy)) {
                          all = false;
                          return;
                        }
                        // Only the result 3 forbids the cell; every other result lets the building
                        // stand.
                        if (TestBuildCell(cx, cy, buildingType, player, nullptr, flags) == 3)
                          all = false;
                      });
  return all;
}
