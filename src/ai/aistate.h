// The computer player's program-wide data: the interval stamps of its tick, the lists of live
// units and shots of the current tick, the counting, influence and resource grids, and the
// stocked buildings. The tick refreshes all of it; the micro-operations and the planner read it.
#pragma once

#include <cstdint>
#include <vector>

class cShot;
class cUnit;
class SerialArchive;

// Interval stamps of the tick's periodic steps; saved with the game.
extern uint32_t AiScanStamp;      // period 40: stocked buildings, resources, influence, site probes
extern uint32_t AiGroupStamp;     // period 10: the tactical group pass
extern uint32_t AiGridDecayStamp; // period 5000: the players' damage grids
extern uint32_t AiTypeDecayStamp; // period 9000: the person types' damage tallies
extern uint32_t AiClusterStamp;   // period 5: one building-clustering step
extern uint32_t AiCountStamp;     // period 5: the unit counting grids
// Scan passes since the last full rebuild; the pass that finds it above 5 rebuilds.
extern uint32_t AiScanPassCounter;

// The lists of the current tick, in the order of the world's lists.
extern std::vector<cShot*> AiShotList;
extern std::vector<cUnit*> AiSoldierList;
extern std::vector<cUnit*> AiBuildingList;
// Buildings of type 89 that still hold a stock, in the world's building order.
extern std::vector<cUnit*> AiStockedBuildingList;

// Blocks of 8, 16 and 4 cells of the computer player's grids.
constexpr int32_t kAiBlocks8 = 64;
constexpr int32_t kAiBlocks16 = 32;
constexpr int32_t kAiBlocks4 = 128;
constexpr int32_t kAiPlayerSlots = 16;

// Soldiers per player and 8-cell block, [player][y / 8][x / 8].
extern uint16_t AiUnitCountGrid[kAiPlayerSlots][kAiBlocks8][kAiBlocks8];
// Soldiers with mana to spend per player and 16-cell block, [player][y / 16][x / 16].
extern uint16_t AiManaCountGrid[kAiPlayerSlots][kAiBlocks16][kAiBlocks16];
// Bit p - 1: an armed unit of player p (1 to 8) stands within 3 blocks, [y / 8][x / 8].
extern uint8_t AiInfluenceGrid[kAiBlocks8][kAiBlocks8];
// 0 nothing, 1 a resource thing, 2 a tree that may be felled, [y / 4][x / 4].
extern uint8_t AiResourceGrid[kAiBlocks4][kAiBlocks4];

// The block of a cell coordinate in a grid of 8-, 16- or 4-cell blocks, clamped into the grid:
// maps have up to 517 rows, so cells on rows 512 to 516 belong to the last block row.
int32_t AiBlock8(int32_t cell);
int32_t AiBlock16(int32_t cell);
int32_t AiBlock4(int32_t cell);

// Whether a periodic step is due: more than period ticks after the stamp, or the counter went
// back below the stamp; a due step takes the counter into the stamp. Unsigned throughout.
bool AiIntervalElapsed(uint32_t now, uint32_t& stamp, uint32_t period);

// A live building of type 156, 157, 158 or 171.
bool IsSpecialBuildingType(const cUnit* unit);
// A live building of type 89 whose stock is above 0.
bool IsBuildingType89Stocked(const cUnit* unit);

// The refills of the grids and lists, each from the world's unit lists or map.
void RebuildAiCountGrids();
void RebuildAiInfluenceGrid();
void RebuildAiResourceGrid();
void RebuildAiStockedBuildingList();
// Drops the units that no longer hold a stock.
void PruneAiStockedBuildingList();

// A map starts: the stamps 0 and the scan counter 55, so the first scan pass rebuilds.
void ResetAiStateForMapStart();
// A map goes: the stamps 0, the scan passes' lists empty and their grids 0.
void ResetAiStampsForUnload();
// The six stamps in their saved order and then the scan counter, 4 bytes each; a load clears
// both counting grids between them. The game's stream writes it after its two computer-player
// words.
void SerializeAiStamps(SerialArchive& archive);
// What the tick's passes built last and the stamps make wait for (a saved game's continuation
// keeps it): the counting, mana, influence and resource grids, their cells that are not 0, and
// the stocked buildings by slot, in order. A cell or slot outside its table throws -2.
void SerializeAiGrids(SerialArchive& archive);
