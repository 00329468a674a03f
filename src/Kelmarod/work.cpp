// A worker's standing work order: its saved form, the kind taken from a cell, the re-issued
// unit orders and the searches for a new tree or resource cell.
#include "Kelmarod/work.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitattack.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "platform/runtimerandom.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <cstdlib>

// Keeps a worker's order usable while the map changes. SetAtCell derives a kind from what stands
// in a cell, and Update turns kind and cell back into a unit order, searching for a replacement
// when a tree or resource is gone. Both read cells through SeenContents, so fog limits what the
// console player's workers go by. The two searches share one randomised square walk and differ
// only in the test they hand it. The owner has to be set before SetAtCell, since without one trees
// and resources give no kind.
void cWork::Serialize(SerialArchive& archive) {
  int32_t version = 1;
  archive.SerializeDword(version);
  if (archive.IsLoading() && version != 1)
    throw -10;
  archive.SerializeDword(kind);
  archive.SerializePair(x, y);
  target.Serialize(archive);
  // Zero stands for no owner, so the unit in slot 7 is written as 8. For the same reason a loaded
  // value equal to the table size is still valid: it means the last unit.
  uint32_t slot = owner != nullptr ? owner->slotIndex + 1 : 0;
  archive.SerializeDword(slot);
  if (archive.IsLoading()) {
    if (slot > static_cast<uint32_t>(kUnitTableSlots))
      throw -1;
    owner = slot != 0 ? &gWorld.objekty.units[slot - 1] : nullptr;
  }
  archive.SerializeBool(orderFlag);
}

// ---- setting and re-issuing the order --------------------------------------------------------

namespace {

constexpr int32_t kFirstResourceThing = 129;
constexpr int32_t kLastResourceThing = 134;
constexpr int32_t kTreeKind = 1;

} // namespace

bool IsResourceThing(int32_t thing) { return thing >= kFirstResourceThing && thing <= kLastResourceThing; }

// Expects a magnitude, as AbsThing gives it; the range test has to come before the definition
// table is indexed.
bool IsTreeThing(int32_t thing) {
  return thing > 0 && thing < cObjekty::kDefinitions && gWorld.objekty.definitions[thing].kind == kTreeKind;
}

namespace {

constexpr uint32_t kTagMine = 0x20;
constexpr uint16_t kBuildingJob = 8;

// On a 100 by 100 map this admits x from 2 to 95 and y from 8 to 95. The lower bound on x also
// lets the searches use x = 0 for nothing found.
bool InsideWorkingArea(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return x >= 2 && y >= 8 && x < map.W - 4 && y < map.H - 4;
}

// What a cell holds as a player sees it: the remembered copy under fog unless live is asked.
const CellContents& SeenContents(const MapCell& cell, bool live) {
  return !live && (cell.fogged & 1) != 0 ? cell.remembered : cell.contents;
}

int32_t AbsThing(const CellContents& contents) { return std::abs(static_cast<int32_t>(contents.thing)); }

int32_t AbsOccupant(const CellContents& contents) { return std::abs(static_cast<int32_t>(contents.occupant)); }

// Slot 0 reads as no unit, matching a free cell's occupant of 0. A non-null result is only a table
// slot, so callers still test its building or soldier.
cUnit* UnitInSlot(int32_t slot) {
  return slot > 0 && slot < kUnitTableSlots ? &gWorld.objekty.units[slot] : nullptr;
}

bool IsWorker(const cUnit* owner) { return owner != nullptr && owner->soldier != nullptr && owner->soldier->UnitKind == 1; }

cPlayer* OwnerPlayerOf(const cUnit* owner) { return owner != nullptr ? owner->GetOwner() : nullptr; }

// The square walk of both searches, qualify deciding for each cell inside the working area.
template <typename Qualifies>
bool SearchSquare(const MapCoord& centre, MapCoord& out, int32_t radius, Qualifies qualifies) {
  const auto step = [](MapCoord& p, int dir) {
    // The offsets of a direction depend on the row's parity, so they are looked up afresh at each
    // step.
    const int8_t* d = GridDirTable[RowParity(p.y)][dir];
    p.x += d[0];
    p.y += d[1];
  };
  MapCoord result{0, 0};
  // Starts above any reachable value: the farthest corner has d = 2r², and the weight stays below
  // 1.
  int32_t best = WrapMul(4, WrapMul(radius, radius));
  MapCoord rowStart = centre;
  // Going radius steps NE and then NW reaches the corner where i and j are both -radius; the SE
  // and SW steps then bring the walk back over the centre at i = j = 0.
  for (int32_t k = 0; k < radius; ++k)
    step(rowStart, kDirNE);
  for (int32_t i = -radius; i < radius; ++i) {
    MapCoord p = rowStart;
    for (int32_t k = 0; k < radius; ++k)
      step(p, kDirNW);
    for (int32_t j = -radius; j < radius; ++j) {
      if (InsideWorkingArea(p.x, p.y)) {
        const int32_t d = i * i + j * j;
        // The weight runs from 0.25 to 0.95. With best at 20, a cell at i = 3, j = 4 has d = 25; a
        // weight of 0.6 makes that 15, so it wins and best rises to 25. The draw is made before
        // the cell is tested, so even unsuitable cells use up a random number.
        const float weight = static_cast<float>((RuntimeRand() % 15) + 5) / 20.0f;
        if (weight * static_cast<float>(d) < static_cast<float>(best) && qualifies(p)) {
          result = p;
          best = d;
        }
      }
      step(p, kDirSE);
    }
    step(rowStart, kDirSW);
  }
  out = result;
  return result.x != 0;
}

} // namespace

bool FindNearestTreeCell(const MapCoord& centre, MapCoord& out, int32_t radius, bool seeLive) {
  return SearchSquare(centre, out, radius, [&](const MapCoord& p) {
    return IsTreeThing(AbsThing(SeenContents(gWorld.mapa.Cell(p.x, p.y), seeLive)));
  });
}

bool FindNearestResourceCell(const MapCoord& centre, MapCoord& out, int32_t radius, int32_t workerSlot,
                             bool seeLive) {
  const cUnit* worker = UnitInSlot(workerSlot);
  return SearchSquare(centre, out, radius, [&](const MapCoord& p) {
    const CellContents& seen = SeenContents(gWorld.mapa.Cell(p.x, p.y), seeLive);
    if (!IsResourceThing(AbsThing(seen)))
      return false;
    const int32_t occupant = AbsOccupant(seen);
    if (occupant == 0 || occupant == workerSlot)
      return true;
    // An occupied cell needs a known worker to measure from; without one it is refused.
    return worker != nullptr && IsUnitNearCellOrStepping(occupant, worker->cellX, worker->cellY);
  });
}

void cWork::SetAtCell(int32_t newX, int32_t newY, bool flag) {
  x = newX;
  y = newY;
  orderFlag = flag;
  target.Reset();
  if (!gWorld.mapa.IsInsideMap(x, y))
    return;
  const cPlayer* player = OwnerPlayerOf(owner);
  const bool live = player == nullptr || player != gGame.ConsolePlayer;
  const CellContents& seen = SeenContents(gWorld.mapa.Cell(x, y), live);
  const cUnit* occupant = UnitInSlot(AbsOccupant(seen));
  if (occupant != nullptr && occupant->building != nullptr && occupant->building->buildingType != nullptr) {
    const cTown* town = occupant->building->info[0].town;
    if ((occupant->building->buildingType->tag & kTagMine) != 0) {
      if (town == nullptr || !IsMineWorkable(occupant, true)) {
        kind = 0;
      } else {
        target = town->TownHall;
        kind = 1;
      }
    } else {
      // Unlike a mine, another building is workable without a town; the target then stays empty.
      if (town != nullptr)
        target = town->TownHall;
      kind = 3;
    }
    return;
  }
  const int32_t thing = AbsThing(seen);
  if (thing == 0)
    return;
  if (IsTreeThing(thing) && IsWorker(owner))
    kind = 2;
  if (IsResourceThing(thing) && IsWorker(owner))
    kind = 4;
}

void cWork::Update() {
  if (owner == nullptr || owner->behaviour.row.DefendFlag != 0)
    return;
  cPlayer* player = OwnerPlayerOf(owner);
  const bool seeLive = player == nullptr || player != gGame.ConsolePlayer;
  const bool inside = InsideWorkingArea(x, y);
  switch (kind) {
  case 1:
  case 3: {
    cUnit* building = nullptr;
    // A mine is read live even under fog, while other buildings follow what the owner's player
    // sees.
    if (inside)
      building = UnitInSlot(AbsOccupant(SeenContents(gWorld.mapa.Cell(x, y), kind == 1 || seeLive)));
    if (building == nullptr || building->building == nullptr) {
      kind = 0;
      return;
    }
    if (kind == 3)
      OrderWorkAtBuilding(owner, building, kBuildingJob, false, orderFlag);
    else
      OrderWorkInMine(owner, building, false, orderFlag);
    return;
  }
  case 2:
  case 4: {
    if (inside) {
      const CellContents& seen = SeenContents(gWorld.mapa.Cell(x, y), seeLive);
      if (kind == 2 && IsTreeThing(AbsThing(seen))) {
        OrderHarvestObjectAt(owner, static_cast<uint16_t>(x), static_cast<uint16_t>(y), false, orderFlag);
        return;
      }
      // A cell occupied even by the owner goes on to the search, which may return that same cell.
      if (kind == 4 && AbsOccupant(seen) == 0 && seen.thing != 0) {
        OrderHarvestCellAt(owner, static_cast<uint16_t>(x), static_cast<uint16_t>(y), false, orderFlag);
        return;
      }
    }
    int32_t* remembered = player != nullptr ? player->WorkWords : nullptr;
    // The player's remembered cell is dropped only if it is the used-up one, which frees it for
    // the replacement found below; a different remembered cell is kept.
    if (remembered != nullptr && remembered[0] == x && remembered[1] == y)
      remembered[0] = remembered[1] = 0;
    // Without a soldier the radius is 0, the walk visits no cell and the search fails.
    const int32_t radius = owner->soldier != nullptr ? owner->soldier->CurrentProps.properties[4] : 0;
    MapCoord found;
    const bool ok = kind == 2 ? FindNearestTreeCell({x, y}, found, radius, seeLive)
                              : FindNearestResourceCell({x, y}, found, radius, static_cast<int32_t>(owner->slotIndex),
                                                        seeLive);
    // Kind and cell stay as they were, so the next Update tries again.
    if (!ok)
      return;
    x = found.x;
    y = found.y;
    if (remembered != nullptr && remembered[0] == 0) {
      remembered[0] = x;
      remembered[1] = y;
    }
    if (kind == 2)
      OrderHarvestObjectAt(owner, static_cast<uint16_t>(x), static_cast<uint16_t>(y), false, orderFlag);
    else
      OrderHarvestCellAt(owner, static_cast<uint16_t>(x), static_cast<uint16_t>(y), false, orderFlag);
    return;
  }
  default:
    return;
  }
}
