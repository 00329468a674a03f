// Handing out unit slots round-robin, and emptying them when a map is unloaded or the program
// ends.
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "directx/display.h"

bool IsSlotFree(const cUnit& unit) { return unit.flags == 0 && unit.inUse == 0; }

// The search starts one slot past the cursor, wraps from kEnd to 1 and drags the cursor along, so
// the next call goes on behind the slot returned here. Slot 0 is never handed out: 0 reports that
// a full round found nothing free.
int32_t FindFreeUnitSlot() {
  constexpr int32_t kFirst = 1, kEnd = cObjekty::kFirstProbeSlot;
  int32_t& cursor = gWorld.freeSlotCursor;
  ++cursor;
  if (cursor >= kEnd || cursor < kFirst)
    cursor = kFirst;
  const int32_t start = cursor;
  for (int32_t s = start;;) {
    if (IsSlotFree(gWorld.objekty.units[s]))
      return s;
    ++s;
    if (s >= kEnd)
      s = kFirst;
    cursor = s;
    if (s == start)
      return 0;
  }
}

void cObjekty::ResetSlots() {
  // Slot 0 is included here, unlike in RemoveAllUnits, and no Remove, Delete or Release runs.
  for (int32_t slot = 0; slot < kFirstProbeSlot; ++slot) {
    cUnit& unit = units[slot];
    unit.flags = 0;
    unit.inUse = 0;
    unit.SetRefCount(1);
  }
  unitIds.clear();
}

void cObjekty::NumberUnitSlots(cUnit* units) {
  for (int slot = 0; slot < kFirstProbeSlot; ++slot) {
    units[slot].slotIndex = static_cast<uint32_t>(slot);
    units[slot].netWord = static_cast<uint32_t>(slot);
  }
  units[0].liveCellCount = 0xFFFFFF;
  units[0].rememberedCellCount = 0xFFFFFF;
}

void cObjekty::RemoveAllUnits() {
  gWorld.mapa.bulkRemoval = 1;
  for (int32_t slot = 1; slot < kFirstProbeSlot; ++slot) {
    if (slot % 10 == 0)
      gDisplay.UpdateCursor();
    cUnit& unit = units[slot];
    // A slot the last unload emptied, untouched since, holds nothing to remove.
    if (unit.releasedClean != 0 && unit.flags == 0 && unit.inUse == 0 && unit.soldier == nullptr &&
        unit.building == nullptr && unit.heldUnits.empty() && unit.timer == nullptr && unit.restores.empty() &&
        unit.attachedShots.empty() && unit.liveCellCount == 0 && unit.rememberedCellCount == 0 &&
        unit.visibleFootprintCells == 0)
      continue;
    // Remove, Delete and Release come before releasedClean is set, so the mark stands for a slot
    // that went through all three. The next sweep skips such a slot only while the fields tested
    // above are still empty.
    unit.Remove();
    unit.Delete();
    unit.Release();
    unit.inUse = 0;
    unit.releasedClean = 1;
  }
  gWorld.mapa.bulkRemoval = 0;
  unitIds.clear();
}

void cObjekty::Release() {
  for (int32_t id = 1; id < kDefinitions - 1; ++id)
    definitions[id].Release();
  RemoveAllUnits();
}
