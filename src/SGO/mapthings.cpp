// Map things on the cells of their footprints (inserting, deleting, felling, doors, gates and
// containers) and the per-cell lists of the shots that lie on cells.
#include "SGO/mapthings.h"

#include "Kelmarod/game.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/player.h"
#include "SGO/cellposition.h"
#include "SGO/damageinfo.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The check points of the gate damage carry this source name and the lines below.
constexpr const char* kThingSyncSource = "Sgo\\mapa";

// A one-off effect of the definition standing on the cell, drawn with the pixel offset.
void AddEffectShot(int32_t x, int32_t y, int32_t effect, int32_t offsetX = 0, int32_t offsetY = 0) {
  gWorld.shots.AddShot(x, y, effect, x, y, offsetX, offsetY, 0, 0, 1, -1, 1);
}

// A door's effect shots: every game timer made meanwhile carries the game's timer mark.
void AddMarkedEffectShot(int32_t x, int32_t y, int32_t effect) {
  // The mark is global to the game's timers, so it goes back to 0 as soon as the shot is made;
  // left on, unrelated timers would carry it too.
  gGame.Timers.CreatingLocalTimers = 1;
  AddEffectShot(x, y, effect);
  gGame.Timers.CreatingLocalTimers = 0;
}

// Bit 0 keeps gates whole, bit 1 containers, bit 2 is the script's third switch.
uint32_t UndestructibleMask() {
  uint32_t mask = 0;
  for (int bit = 0; bit < 3; ++bit)
    if (gGame.Indestructible[bit])
      mask |= 1u << bit;
  return mask;
}

// The value is positive on a thing's anchor cell and negative on its other cells, so the absolute
// value is the definition id on either.
int32_t CellAbsThing(const MapCell& cell) { return std::abs(static_cast<int32_t>(cell.contents.thing)); }

// Sets a cell's thing (live and, when asked, remembered), keeping the sign that marks anchor
// and part cells.
void ReplaceThing(MapCell& cell, int32_t thing, bool remembered) {
  // A cell holding -369 that is given 366 becomes -366. The row and column offsets are not
  // touched, so a part cell still leads to its anchor.
  const int16_t value = static_cast<int16_t>(cell.contents.thing < 0 ? -thing : thing);
  cell.contents.thing = value;
  if (remembered)
    cell.remembered.thing = value;
}

} // namespace

MapCoord cMapa::ThingAnchor(int32_t x, int32_t y) const { return ThingAnchor(x, y, Cell(x, y).contents); }

// The offsets lead from the cell to the anchor: row 2 with column -1 means two steps south-east,
// then one north-east. On an anchor cell both are 0.
MapCoord cMapa::ThingAnchor(int32_t x, int32_t y, const CellContents& contents) const {
  MapCoord at{x, y};
  const int32_t row = contents.thingRow, column = contents.thingColumn;
  StepDirection(at, at.x, at.y, row >= 0 ? kDirSE : kDirNW, std::abs(row));
  StepDirection(at, at.x, at.y, column >= 0 ? kDirSW : kDirNE, std::abs(column));
  return at;
}

void cMapa::InsertVec(int32_t x, int32_t y, int32_t thing, int32_t hitPoints) {
  if (thing < 0 || thing > kMaxThingId) {
    // No definition has this id: the thing cannot be placed or drawn.
    char text[80];
    std::snprintf(text, sizeof text, "Invalid object at position %dx%d\n", x, y);
    FatalError(text);
    return;
  }
  ViewUnchangedFlag = 0;
  const sObjectDefinition& definition = gWorld.objekty.definitions[thing];
  if (definition.PRUCHOZI)
    gWorld.overlayCacheFlag = 0;
  // Thing 0 stops here, before the footprint is visited, so inserting it does not erase what
  // stands on the cell; removing is the work of DeleteVec.
  if (thing == 0)
    return;
  // The whole footprint is emptied before anything is written. In a single pass, deleting an old
  // thing with the same id could also clear cells just written for the new one, since DeleteVec
  // recognises a thing's cells by id alone.
  VisitThingCells(x, y, definition.Size_LT, definition.Size_RT, true,
                  [&](int32_t cx, int32_t cy, int32_t, int32_t) {
                    if (Cell(cx, cy).contents.thing != 0)
                      DeleteVec(cx, cy, false);
                  });
  VisitThingCells(x, y, definition.Size_LT, definition.Size_RT, true,
                  [&](int32_t cx, int32_t cy, int32_t row, int32_t column) {
                    CellContents& contents = Cell(cx, cy).contents;
                    const bool anchor = row == 0 && column == 0;
                    contents.thing = static_cast<int16_t>(anchor ? thing : -thing);
                    contents.thingRow = static_cast<int8_t>(anchor ? 0 : row);
                    contents.thingColumn = static_cast<int8_t>(anchor ? 0 : column);
                    // Each cell of the footprint gets the hit points, but DamageThingAt counts
                    // down only the anchor's. It reads the byte as signed, so values up to 127
                    // come back unchanged.
                    contents.thingHitPoints = static_cast<uint8_t>(hitPoints);
                  });
}

// Any cell of the thing will do as the starting point: the anchor is found first, then the
// footprint is cleared from there. With alsoRemembered false the remembered picture of the thing
// stays.
void cMapa::DeleteVec(int32_t x, int32_t y, bool alsoRemembered) {
  if (!IsInsideMap(x, y))
    return;
  ViewUnchangedFlag = 0;
  const MapCell& start = Cell(x, y);
  const sObjectDefinition* definition = ThingDefinition(start.contents.thing);
  if (definition == nullptr)
    return;
  if (definition->PRUCHOZI)
    gWorld.overlayCacheFlag = 0;
  // Copied out before the clearing starts: start refers to a live map cell that the visit below
  // may set to 0, after which a comparison with it would no longer match the remaining cells.
  const int32_t thing = CellAbsThing(start);
  const MapCoord anchor = start.contents.thing < 0 ? ThingAnchor(x, y) : MapCoord{x, y};
  // The anchor must hold the same id with a positive sign. If something else stands there by now,
  // the offsets no longer describe a whole thing and nothing is removed.
  if (Cell(anchor.x, anchor.y).contents.thing != thing)
    return;
  VisitThingCells(anchor.x, anchor.y, definition->Size_LT, definition->Size_RT, true,
                  [&](int32_t cx, int32_t cy, int32_t, int32_t) {
                    MapCell& cell = Cell(cx, cy);
                    // A footprint cell that another thing has taken over is left alone.
                    if (CellAbsThing(cell) != thing)
                      return;
                    cell.contents.thing = 0;
                    cell.contents.thingRow = cell.contents.thingColumn = 0;
                    if (alsoRemembered) {
                      cell.remembered.thing = 0;
                      cell.remembered.thingRow = cell.remembered.thingColumn = 0;
                    }
                  });
}

// This always works on the world's own map, whichever map object it is called on.
bool cMapa::FellTree(int32_t x, int32_t y) { return gWorld.mapa.FellTreeAt(x, y); }

bool cMapa::FellTreeAt(int32_t x, int32_t y) {
  if (!IsInsideMap(x, y))
    return false;
  gWorld.overlayCacheFlag = 0;
  ViewUnchangedFlag = 0;
  MapCell& cell = Cell(x, y);
  const sObjectDefinition* definition = ThingDefinition(cell.contents.thing);
  // Only things of kind 1 are trees. The result tells callers such as ClearThingsInArea whether
  // the cell has been dealt with.
  if (definition == nullptr || definition->kind != 1)
    return false;
  // The offset in the base tile, which the shot's drawing scales to the zoom: every computer
  // makes the same shot at whatever zoom it views the world.
  float px = 0, py = 0;
  ObjectWorldPosition(*this, cZoom::kBaseTileWidth, cZoom::kBaseTileHeight, x, y, cell.contents.thingRow,
                      cell.contents.thingColumn, px, py);
  // The falling picture by the letters of the tree's kind, in this order of precedence.
  const char* letters = definition->tree_idx;
  // The letters may fill the whole field with no terminator, so their length is bounded by the
  // field's size.
  const size_t length = strnlen(letters, sizeof definition->tree_idx);
  auto has = [&](char c) { return std::memchr(letters, c, length) != nullptr; };
  // Effect 14 also serves a tree with none of the letters. With several letters the first test
  // wins: "lo" gives 117, not 116.
  int32_t effect = 14;
  if (has('o'))
    effect = 117;
  else if (has('j'))
    effect = 14;
  else if (has('l') || has('f') || has('h'))
    effect = 116;
  else if (has('d'))
    effect = 115;
  AddEffectShot(x, y, effect, static_cast<int32_t>(px), static_cast<int32_t>(py));
  // The stump is one of the ids 122 to 127; a draw of 9 gives 125. Only this cell changes, and it
  // keeps its offsets, so the stump stands where the tree stood.
  const int16_t stump = static_cast<int16_t>(122 + MapRandom.Next() % 6);
  cell.contents.thing = stump;
  // A fogged cell goes on remembering the tree.
  if (cell.fogged == 0)
    cell.remembered.thing = stump;
  return true;
}

// The thing id on the cell selects the step the door takes; other ids do nothing. The flags
// noTimer and noRemove matter only for thing 180.
void cMapa::ChangeDoor(int32_t x, int32_t y, bool noTimer, bool noRemove) {
  if (!IsInsideMap(x, y))
    return;
  gWorld.overlayCacheFlag = 0;
  ViewUnchangedFlag = 0;
  MapCell& cell = Cell(x, y);
  MapCoord at;
  switch (CellAbsThing(cell)) {
  case 180: {
    // Thing 180 lies along one of two directions. Another cell of 180 five steps to the south-east
    // means that direction; otherwise south-west is assumed, and both the neighbour and the effect
    // follow from this.
    StepDirection(at, x, y, kDirSE, 5);
    const bool southEast = CellAbsThing(Cell(at.x, at.y)) == 180;
    MapCoord q;
    StepDirection(q, x, y, southEast ? kDirSE : kDirSW, 1);
    if (Cell(q.x, q.y).contents.thing == 0) {
      // Nothing to push away: the door's own shot runs again as the moving door.
      cShot* shot = gWorld.shots.FindAtCell(x, y);
      if (shot != nullptr && !noTimer) {
        const int32_t effect = southEast ? 56 : 16;
        shot->definition = &gWorld.efects.definitions[effect];
        const int32_t step = GameStepLength();
        // The duration scales with the game step, 40 ms being the normal one: a Cas of 100 gives
        // 100 at step 40 and 50 at step 20. Multiplying before dividing keeps the integer result
        // from losing the fraction early.
        shot->StartTimer(shot->definition->Cas * step / 40);
      }
      return;
    }
    // With noRemove the neighbouring thing stays, but the effect below still starts.
    if (!noRemove)
      DeleteVec(q.x, q.y, true);
    AddMarkedEffectShot(x, y, southEast ? 55 : 15);
    return;
  }
  case 366:
    StepDirection(at, x, y, kDirSW, 4);
    DeleteVec(at.x, at.y, true);
    AddMarkedEffectShot(x, y, 57);
    return;
  // The near end becomes 366 and the far end, five cells on, 367. A later call on this cell then
  // takes the case above.
  case 369:
    ReplaceThing(cell, 366, true);
    StepDirection(at, x, y, kDirSW, 5);
    ReplaceThing(Cell(at.x, at.y), 367, true);
    AddMarkedEffectShot(x, y, 58);
    return;
  // Things 372 and 375 work like 366 and 369, but towards the south-east.
  case 372:
    StepDirection(at, x, y, kDirSE, 4);
    DeleteVec(at.x, at.y, true);
    AddMarkedEffectShot(x, y, 59);
    return;
  case 375:
    ReplaceThing(cell, 372, false);
    StepDirection(at, x, y, kDirSE, 5);
    ReplaceThing(Cell(at.x, at.y), 373, true);
    AddMarkedEffectShot(x, y, 60);
    return;
  default:
    return;
  }
}

void cMapa::DamageThingAt(int32_t x, int32_t y, int32_t amount) {
  // This return comes before the first check point, so a hit on gates that are kept whole records
  // nothing.
  if ((UndestructibleMask() & 1) != 0)
    return;
  gSyncLog.RecordInt(kThingSyncSource, 6722, x);
  gSyncLog.RecordInt(kThingSyncSource, 6723, y);
  gSyncLog.RecordInt(kThingSyncSource, 6724, amount);
  if (!IsInsideMap(x, y))
    return;
  gWorld.overlayCacheFlag = 0;
  ViewUnchangedFlag = 0;
  const MapCell& start = Cell(x, y);
  const sObjectDefinition* definition = ThingDefinition(start.contents.thing);
  const bool notGate = definition == nullptr || (definition->kind != 4 && definition->kind != 5);
  // The check points sit inside the conditions, so they are recorded whichever way the test goes.
  if (gSyncLog.RecordBool(kThingSyncSource, 6731, notGate))
    return;
  const int32_t thing = CellAbsThing(start);
  const MapCoord anchor = start.contents.thing < 0 ? ThingAnchor(x, y) : MapCoord{x, y};
  MapCell& cell = Cell(anchor.x, anchor.y);
  // The hit points that count are the anchor's; when the anchor no longer holds this gate the hit
  // is dropped.
  if (cell.contents.thing != thing)
    return;
  int32_t hp = static_cast<int8_t>(cell.contents.thingHitPoints) - amount;
  gSyncLog.RecordInt(kThingSyncSource, 6747, hp);
  // Raising a negative result to 0 lets an excessive hit reach the removal test below: 20 points
  // less 30 gives -10, then 0, and the gate goes.
  if (gSyncLog.RecordBool(kThingSyncSource, 6748, hp < 0))
    hp = 0;
  cell.contents.thingHitPoints = static_cast<uint8_t>(hp);
  if (gSyncLog.RecordBool(kThingSyncSource, 6750, hp == 0))
    DeleteVec(anchor.x, anchor.y, false);
}

void cMapa::DestroyThingAt(int32_t x, int32_t y) {
  if (!IsInsideMap(x, y))
    return;
  if ((UndestructibleMask() & 2) != 0)
    return;
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
  // Bits 0 to 5 each allow one outcome.
  const uint32_t mask = static_cast<uint32_t>(gGame.PovoleneEfektyVSudu);
  int32_t outcomes[6];
  int32_t n = 0, k = 0;
  for (int32_t outcome = 0; outcome < 6; ++outcome)
    if ((mask & (1u << outcome)) != 0) {
      // Outcomes are gathered in rising order, so the k outcomes above 3 end up at the tail of the
      // list, which the second draw relies on. Bits 0, 2, 4 and 5 give the list 0, 2, 4, 5 with n
      // = 4 and k = 2.
      outcomes[n++] = outcome;
      if (outcome > 3)
        ++k;
    }
  MapCell& cell = Cell(x, y);
  // With no outcome allowed the container simply disappears; returning here also keeps the draw
  // below from dividing by zero.
  if (n == 0) {
    cell.contents.thing = 0;
    return;
  }
  int32_t choice = outcomes[MapRandom.Next() % n];

  // A spawned soldier belongs to the first player in the game with relation code 0 to the
  // local player.
  int32_t owner = 1;
  for (int32_t slot = 1; slot < cGame::kPlayerSlots; ++slot) {
    const cPlayer* player = gGame.PlayerAt(slot);
    const bool inGame = player != nullptr && player->InUse != 0;
    if (gGame.GetRelationSlotPlayer(slot, gGame.ConsolePlayer) == kRelationHostile && inGame) {
      owner = slot;
      break;
    }
  }

  // The container goes before the placement test, so the cell is judged without it, and the
  // outcomes that put no thing down leave it empty.
  cell.contents.thing = 0;
  constexpr int32_t kContainerSoldierType = 28;
  constexpr int32_t kContainerSound = 1;
  // The test applies whatever was drawn. Where the soldier type cannot stand, outcomes 0 to 3,
  // which put something on the cell, are ruled out and one of the tail is drawn instead: with the
  // list 0, 2, 4, 5 that is index 2 or 3. Without a tail the container just vanishes.
  if (!CanPlaceSoldierTypeAt(x, y, kContainerSoldierType, 0)) {
    if (k == 0)
      return;
    choice = outcomes[n - k + MapRandom.Next() % k];
  }
  switch (choice) {
  case 0:
    cell.contents.thing = 177;
    break;
  case 1:
    cell.contents.thing = 178;
    break;
  case 2:
    cell.contents.thing = 109;
    break;
  case 3:
    gWorld.objekty.CreateUnit(x, y, kContainerSoldierType, owner, kDirNone, 0, 0, nullptr, 0);
    break;
  case 4: {
    const int32_t effect = (MapRandom.Next() & 1) != 0 ? 6 : 4;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    gWorld.shots.AddShot(fx, fy, effect, fx, fy, 0.0f, 0.0f, 0, 0);
    PlaySoundAt(gWorld.soundTable.PickSoundFile(kContainerSound, 0), x, y, false, 0.0f, true);
    for (int dir = 0; dir < 8; ++dir) {
      MapCoord at;
      StepDirection(at, x, y, dir, 1);
      const CellContents& around = Cell(at.x, at.y).contents;
      // Occupant is negative on the part cells of a unit, so the absolute value gives its slot.
      // Damage is dealt per cell, not per unit.
      const int32_t id = std::abs(static_cast<int32_t>(around.occupant));
      if (id != 0 && around.occupantMarked == 0 && id < cObjekty::kUnitSlots) {
        cDamageInfo damage;
        damage.damageKind = 2;
        damage.amount = 10;
        gWorld.objekty.units[id].TakeDamage(&damage);
      }
    }
    break;
  }
  case 5:
    CreateDamageAreaEffect(nullptr, x, y);
    break;
  default:
    break;
  }
}

void DamageMapThing(int32_t x, int32_t y, int32_t amount) { gWorld.mapa.DamageThingAt(x, y, amount); }

void DestroyMapThing(int32_t x, int32_t y) { gWorld.mapa.DestroyThingAt(x, y); }

void ClearThingsInArea(int32_t x, int32_t y, int32_t r) {
  cMapa& map = gWorld.mapa;
  auto clear = [&](int32_t cx, int32_t cy) {
    // A felled tree ends the work on this cell, so the stump just put there is not looked up as a
    // removable thing.
    if (map.FellTreeAt(cx, cy))
      return;
    const sObjectDefinition* definition = ThingDefinition(map.Cell(cx, cy).contents.thing);
    // Both flags are needed. DeleteVec takes away the thing's whole footprint, including cells
    // outside the area.
    if (definition != nullptr && definition->Building && definition->Del_ai_bui)
      map.DeleteVec(cx, cy, false);
  };
  // The range is half open: r = 2 visits -2 to 1 in both directions, and r = 0 visits nothing.
  for (int32_t i = -r; i < r; ++i)
    for (int32_t j = -r; j < r; ++j) {
      MapCoord p;
      map.StepDirection(p, x, y, i < 0 ? kDirN : kDirS, std::abs(i));
      map.StepDirection(p, p.x, p.y, j < 0 ? kDirW : kDirE, std::abs(j));
      clear(p.x, p.y);
      if (p.y + 1 < map.H)
        clear(p.x, p.y + 1);
    }
}

// The shot is first taken out of the block it is listed in, then added to the block of the new
// cell. A block belongs to one cell while it holds shots, and a null first entry marks it as free.
void UpdateShotCellLink(int32_t oldX, int32_t oldY, int32_t newX, int32_t newY, cShot* shot) {
  if (shot == nullptr)
    return;
  cMapa& map = gWorld.mapa;
  ClearViewUnchangedNear(oldX, oldY);
  if (newX != -1)
    ClearViewUnchangedNear(newX, newY);
  const bool blocking = shot->definition != nullptr && shot->definition->noenter != 0;
  ShotListBlock* emptied = nullptr;
  if (ShotListBlock* block = shot->cellBlock) {
    // The last shot frees the block, so the cell's reference is cleared with it; otherwise the
    // cell would point at a block that another cell may take.
    if (block->count == 1 && block->shots[0] == shot) {
      block->shots[0] = nullptr;
      block->count = 0;
      if (map.IsInsideMap(oldX, oldY))
        map.Cell(oldX, oldY).shotBlock = 0;
      emptied = block;
    } else {
      for (int32_t i = 0; i < block->count; ++i)
        if (block->shots[i] == shot) {
          // The later shots move down one place and the closing null moves with them: A, B, C,
          // null without B becomes A, C, null.
          for (int32_t j = i; j < block->count; ++j)
            block->shots[j] = block->shots[j + 1];
          --block->count;
          break;
        }
    }
    if (blocking && block->blocking > 0)
      --block->blocking;
    // The link is cleared before the early returns below, so a shot that ends up unlisted does not
    // keep pointing at its old block.
    shot->cellBlock = nullptr;
  }
  if (newX == -1 || !map.IsInsideMap(newX, newY))
    return;
  MapCell& cell = map.Cell(newX, newY);
  // The cell stores the block's index plus one, with 0 for no block: 3 means index 2. A number
  // beyond the table counts as no block.
  int32_t index = cell.shotBlock != 0 && cell.shotBlock <= cMapa::kShotBlocks ? cell.shotBlock - 1 : -1;
  if (index < 0) {
    // A block emptied by this very move is reused at once, which spares the search and works even
    // when all others are taken.
    if (emptied != nullptr) {
      index = static_cast<int32_t>(emptied - map.shotBlocks.data());
    } else {
      for (int32_t i = 0; i < cMapa::kShotBlocks && index < 0; ++i)
        if (map.shotBlocks[i].shots[0] == nullptr)
          index = i;
      if (index < 0)
        return;
    }
  }
  ShotListBlock& block = map.shotBlocks[index];
  if (block.count >= ShotListBlock::kCapacity)
    return;
  // This is a high-water mark: it rises to cover the highest block used and is not lowered here
  // when blocks empty.
  map.shotBlocksInUse = std::max(map.shotBlocksInUse, index + 1);
  block.shots[block.count] = shot;
  // The list stays closed by a null, so the array needs one entry beyond kCapacity: the last shot
  // that fits puts its null at index kCapacity.
  block.shots[block.count + 1] = nullptr;
  ++block.count;
  if (blocking)
    ++block.blocking;
  shot->cellBlock = &block;
  cell.shotBlock = static_cast<uint16_t>(index + 1);
}
