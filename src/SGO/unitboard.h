// Carrying units inside other units: the boarding micro-operation that every computer applies,
// and the board-or-unload order that brings a unit to its carrier or lets passengers out.
#pragma once

#include <cstdint>

class cUnit;
struct UnitControlInfo;
struct UnitMicroOp;

// Argument bits of the boarding micro-operation and of the board-or-unload order: unload all
// (bit 14), unload one (bit 15, the low bits then name the passenger), plan on the live map
// (bit 21, the order only).
inline constexpr uint32_t kBoardUnloadAll = 1u << 14;
inline constexpr uint32_t kBoardUnloadOne = 1u << 15;
inline constexpr uint32_t kBoardLiveMap = 1u << 21;

// The passengers of a carrier whose handles still resolve.
int32_t CarriedUnitCount(const cUnit& carrier);
// How many passengers the carrier's soldier part has room for (0 without one).
int32_t CarrierCapacity(const cUnit& carrier);

// Micro-operation 15 (walkers and large walkers): A with bits 14 and 15 clear names a carrier
// to enter; bit 15 alone a passenger of this unit to let out; bit 14 lets all passengers out,
// stopping at the first that finds no room. Ends on the tick it runs.
void MicroBoard(cUnit& unit, UnitMicroOp& record, int32_t phase);

// Order 27 (kinds 0 to 2): board the carrier in argA, or unload one or all of the unit's own
// passengers.
bool OrderBoard(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);

// Puts the boarding handlers into the micro-operation and order tables.
void InstallBoardHandlers();
