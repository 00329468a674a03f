// The computer player's program-wide data and the passes that refill it.
#include "ai/aistate.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/targetchoice.h"
#include "utils/serialarchive.h"

#include <algorithm>
#include <cstring>

// Holds the data that the computer player's passes share: time stamps, unit lists and coarse block
// grids over the map. The rebuild functions empty a grid or list and fill it again from the
// world's soldiers, buildings or cells, so between two passes the contents can lag behind the
// world. AiIntervalElapsed tells from a stamp whether a period has passed and renews the stamp.
// The reset functions prepare for a map start or an unload, and the serialize functions store the
// stamps, the pass counter, the grids and the stocked buildings, but not the shot, soldier and
// building lists.
uint32_t AiScanStamp = 0;
uint32_t AiGroupStamp = 0;
uint32_t AiGridDecayStamp = 0;
uint32_t AiTypeDecayStamp = 0;
uint32_t AiClusterStamp = 0;
uint32_t AiCountStamp = 0;
uint32_t AiScanPassCounter = 0;

std::vector<cShot*> AiShotList;
std::vector<cUnit*> AiSoldierList;
std::vector<cUnit*> AiBuildingList;
std::vector<cUnit*> AiStockedBuildingList;

// The grids are indexed by row first, then column; the two count grids have the player's ID in
// front.
uint16_t AiUnitCountGrid[kAiPlayerSlots][kAiBlocks8][kAiBlocks8] = {};
uint16_t AiManaCountGrid[kAiPlayerSlots][kAiBlocks16][kAiBlocks16] = {};
// One bit per player: player 1 has bit 0, player 8 has bit 7.
uint8_t AiInfluenceGrid[kAiBlocks8][kAiBlocks8] = {};
uint8_t AiResourceGrid[kAiBlocks4][kAiBlocks4] = {};

namespace {

constexpr int32_t kStockedBuildingType = 89;
constexpr int32_t kAiFirstResourceThing = 129;
constexpr int32_t kAiLastResourceThing = 134;
constexpr int32_t kFellableTree = 1;
// Players 1 to 8 have a bit in the influence grid.
constexpr int32_t kInfluencePlayers = 8;
constexpr int32_t kInfluenceReach = 3;

// Cells outside the grid count for its nearest edge block: with size 8 and 64 blocks, cell 70
// gives 8, cell 600 gives 63 and a negative cell gives 0.
int32_t ClampBlock(int32_t cell, int32_t size, int32_t blocks) {
  return std::clamp(cell / size, 0, blocks - 1);
}

int32_t BuildingTypeId(const cUnit& unit) {
  return unit.building != nullptr && unit.building->buildingType != nullptr ? unit.building->buildingType->Id
                                                                            : -1;
}

// Sets the player's bit in the square of 7 by 7 blocks around the cell. Cell (100, 40) lies in
// block column 12, row 5, so columns 9 to 15 and rows 2 to 8 are marked. Blocks beyond the edge
// are skipped, not clamped.
void AiMarkInfluence(int32_t playerIndex, int32_t x, int32_t y) {
  if (playerIndex < 1 || playerIndex > kInfluencePlayers)
    return;
  const uint8_t bit = static_cast<uint8_t>(1u << (playerIndex - 1));
  const int32_t bx = x / 8, by = y / 8;
  for (int32_t dy = -kInfluenceReach; dy <= kInfluenceReach; ++dy) {
    const int32_t row = by + dy;
    if (row < 0 || row >= kAiBlocks8)
      continue;
    for (int32_t dx = -kInfluenceReach; dx <= kInfluenceReach; ++dx) {
      const int32_t column = bx + dx;
      if (column >= 0 && column < kAiBlocks8)
        AiInfluenceGrid[row][column] |= bit;
    }
  }
}

void ClearAiStamps() {
  AiScanStamp = AiGroupStamp = AiGridDecayStamp = AiTypeDecayStamp = AiClusterStamp = AiCountStamp = 0;
}

void ClearAiCountGrids() {
  std::memset(AiUnitCountGrid, 0, sizeof(AiUnitCountGrid));
  std::memset(AiManaCountGrid, 0, sizeof(AiManaCountGrid));
}

} // namespace

int32_t AiBlock8(int32_t cell) { return ClampBlock(cell, 8, kAiBlocks8); }
int32_t AiBlock16(int32_t cell) { return ClampBlock(cell, 16, kAiBlocks16); }
int32_t AiBlock4(int32_t cell) { return ClampBlock(cell, 4, kAiBlocks4); }

// True once more than the period has passed, and the stamp then takes the current time. With stamp
// 100 and period 50, time 150 is still too early and 151 is due.
bool AiIntervalElapsed(uint32_t now, uint32_t& stamp, uint32_t period) {
  const uint32_t m = std::min(stamp, now);
  // Holds only when the time is smaller than the stamp, as when the clock has started again. That
  // counts as elapsed; otherwise the pass would wait until the clock caught up with the old stamp.
  if (now - m < stamp - m) {
    stamp = now;
    return true;
  }
  if ((stamp - m) + period >= now - m)
    return false;
  stamp = now;
  return true;
}

bool IsSpecialBuildingType(const cUnit* unit) {
  if (unit == nullptr || !unit->IsAlive() || unit->building == nullptr)
    return false;
  const int32_t type = BuildingTypeId(*unit);
  return type == 156 || type == 157 || type == 158 || type == 171;
}

bool IsBuildingType89Stocked(const cUnit* unit) {
  // The type test also proves that the building exists, since BuildingTypeId gives -1 without one;
  // the stock must be read after it.
  return unit != nullptr && unit->IsAlive() && BuildingTypeId(*unit) == kStockedBuildingType &&
         unit->building->rawMaterial > 0;
}

// Counts living soldiers on the ground per owner and block. Air units, soldiers without an owner
// in the slot range and cells outside the grid are left out.
void RebuildAiCountGrids() {
  ClearAiCountGrids();
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    if (!unit->IsAlive() || unit->soldier == nullptr)
      continue;
    const cSoldier& soldier = *unit->soldier;
    if (soldier.PersonRow != nullptr && soldier.PersonRow->Air_unit != 0)
      continue;
    const cPlayer* owner = unit->GetOwner();
    if (owner == nullptr || owner->ID < 0 || owner->ID >= kAiPlayerSlots)
      continue;
    // Rows 512 and beyond lie past the last block row of the grid.
    if (unit->cellY < 0 || unit->cellY >= 8 * kAiBlocks8 || unit->cellX < 0 || unit->cellX >= 8 * kAiBlocks8)
      continue;
    ++AiUnitCountGrid[owner->ID][unit->cellY / 8][unit->cellX / 8];
    const int32_t* current = soldier.CurrentProps.properties;
    // The second grid has blocks of 16 cells, so a soldier at (100, 40) counts in row 5, column 12
    // of the first grid and in row 2, column 6 of this one.
    if (current[sProperties::kMana] >= 5 || current[sProperties::kManaPeriod] < 0)
      ++AiManaCountGrid[owner->ID][unit->cellY / 16][unit->cellX / 16];
  }
}

void RebuildAiInfluenceGrid() {
  // The marks are only ever added below, so without this a player's bit would stay after the last
  // armed unit had left.
  std::memset(AiInfluenceGrid, 0, sizeof(AiInfluenceGrid));
  for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->soldier != nullptr && unit->soldier->OwnerPlayer != nullptr && IsArmed(*unit, true))
      AiMarkInfluence(unit->soldier->OwnerPlayer->ID, unit->cellX, unit->cellY);
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (unit->building == nullptr || !IsArmed(*unit, true))
      continue;
    // A building has its owner through its town, and its place is the building's own position, not
    // the unit's cell.
    const cTown* town = unit->building->info[0].town;
    if (town != nullptr && town->OwnerPlayer != nullptr)
      AiMarkInfluence(town->OwnerPlayer->ID, unit->building->position[0], unit->building->position[1]);
  }
}

void RebuildAiResourceGrid() {
  std::memset(AiResourceGrid, 0, sizeof(AiResourceGrid));
  const cMapa& map = gWorld.mapa;
  // Column by column, as the map keeps its cells: a block's entry ends the same in any order (2
  // with a fellable tree in it, else 1 with a resource).
  for (int32_t x = 8; x <= map.W - 9; ++x)
    for (int32_t y = 12; y <= map.H - 9; ++y) {
      const int32_t thing = map.Cell(x, y).contents.thing;
      uint8_t& entry = AiResourceGrid[AiBlock4(y)][AiBlock4(x)];
      if (thing >= kAiFirstResourceThing && thing <= kAiLastResourceThing) {
        // A 2 set by a tree in the same block must not fall back to 1, so a resource writes only
        // into an empty entry.
        if (entry == 0)
          entry = 1;
      } else if (thing != 0) {
        const sObjectDefinition* definition = ThingDefinition(thing);
        if (definition != nullptr && definition->kind == kFellableTree)
          entry = 2;
      }
    }
}

void RebuildAiStockedBuildingList() {
  AiStockedBuildingList.clear();
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (IsBuildingType89Stocked(unit))
      AiStockedBuildingList.push_back(unit);
}

// Only removes entries; a building that has been stocked since the last rebuild is not added here.
// The stored pointers are read, so they must still point at units.
void PruneAiStockedBuildingList() {
  std::erase_if(AiStockedBuildingList, [](const cUnit* unit) { return !IsBuildingType89Stocked(unit); });
}

// With a stamp of 0, AiIntervalElapsed reports a pass as due as soon as the time exceeds its
// period. Lists and grids are left as they are.
void ResetAiStateForMapStart() {
  ClearAiStamps();
  AiScanPassCounter = 55;
}

void ResetAiStampsForUnload() {
  ClearAiStamps();
  // The lists and grids that the scan passes refill hold the last game's units and counts
  // until then: a saved game loaded after it would plan from them.
  AiShotList.clear();
  AiSoldierList.clear();
  AiBuildingList.clear();
  AiStockedBuildingList.clear();
  ClearAiCountGrids();
  std::memset(AiInfluenceGrid, 0, sizeof(AiInfluenceGrid));
  std::memset(AiResourceGrid, 0, sizeof(AiResourceGrid));
}

void SerializeAiStamps(SerialArchive& archive) {
  // This order is the order in the saved record, so a change to it makes existing saves load into
  // the wrong stamps.
  for (uint32_t* stamp :
       {&AiScanStamp, &AiGroupStamp, &AiGridDecayStamp, &AiTypeDecayStamp, &AiClusterStamp, &AiCountStamp})
    archive.SerializeDword(*stamp);
  // Loading empties both count grids, so SerializeAiGrids has to be read after this function, or
  // the counts it restored would be lost.
  if (archive.IsLoading())
    ClearAiCountGrids();
  archive.SerializeDword(AiScanPassCounter);
}

namespace {

// The cells of a grid that are not 0: u32 count, then each cell's index and value.
template <typename Cell> void SerializeSparseGrid(SerialArchive& archive, Cell* cells, uint32_t size) {
  uint32_t count = 0;
  // When loading, the loop does not run and the count comes from the archive instead.
  for (uint32_t i = 0; i < size && !archive.IsLoading(); ++i)
    count += cells[i] != 0 ? 1 : 0;
  archive.SerializeDword(count);
  archive.RequireCount(count, 4 + static_cast<int32_t>(sizeof(Cell)), -2);
  if (!archive.IsLoading()) {
    for (uint32_t i = 0; i < size; ++i)
      if (cells[i] != 0) {
        // The index runs over the whole grid as one row of cells: with 64 blocks a side, row 1,
        // column 2 of a two-dimensional grid is 66.
        uint32_t index = i;
        Cell value = cells[i];
        archive.SerializeDword(index);
        if constexpr (sizeof(Cell) == 1)
          archive.SerializeByte(value);
        else
          archive.SerializeWord(value);
      }
    return;
  }
  // Zero cells are not in the record, so the old contents have to go before the saved cells are
  // placed.
  std::fill_n(cells, size, Cell{0});
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t index = 0;
    Cell value = 0;
    archive.SerializeDword(index);
    if constexpr (sizeof(Cell) == 1)
      archive.SerializeByte(value);
    else
      archive.SerializeWord(value);
    // Checked before the write, as a damaged index would otherwise store outside the grid.
    if (index >= size)
      throw -2;
    cells[index] = value;
  }
}

} // namespace

void SerializeAiGrids(SerialArchive& archive) {
  SerializeSparseGrid(archive, &AiUnitCountGrid[0][0][0], static_cast<uint32_t>(sizeof AiUnitCountGrid / sizeof(uint16_t)));
  SerializeSparseGrid(archive, &AiManaCountGrid[0][0][0], static_cast<uint32_t>(sizeof AiManaCountGrid / sizeof(uint16_t)));
  SerializeSparseGrid(archive, &AiInfluenceGrid[0][0], static_cast<uint32_t>(sizeof AiInfluenceGrid));
  SerializeSparseGrid(archive, &AiResourceGrid[0][0], static_cast<uint32_t>(sizeof AiResourceGrid));
  uint32_t stocked = static_cast<uint32_t>(AiStockedBuildingList.size());
  archive.SerializeDword(stocked);
  archive.RequireCount(stocked, 4, -2);
  if (!archive.IsLoading()) {
    // Pointers mean nothing in a saved game, so each building is written as its unit slot number.
    for (const cUnit* unit : AiStockedBuildingList)
      archive.SerializeDwordOut(unit->slotIndex);
    return;
  }
  AiStockedBuildingList.clear();
  for (uint32_t i = 0; i < stocked; ++i) {
    uint32_t slot = 0;
    archive.SerializeDword(slot);
    if (slot >= static_cast<uint32_t>(cObjekty::kUnitSlots))
      throw -2;
    // The slot gives back the pointer; no field of the unit is read here.
    AiStockedBuildingList.push_back(&gWorld.objekty.units[slot]);
  }
}
