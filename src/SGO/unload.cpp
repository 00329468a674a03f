// The map's work buffers, allocated once at start-up, and UnloadMap, which returns the whole
// world to the empty state before a map or a saved game comes in.
#include "Kelmarod/game.h"
#include "Kelmarod/newgame.h"
#include "SGO/mapa.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "ai/aiclusters.h"
#include "ai/aistate.h"
#include "ai/tacticalgroup.h"
#include "directx/display.h"
#include "platform/runtimerandom.h"
#include "scripting/nativevariable.h"
#include "sound/soundeffects.h"

#include <algorithm>

MapUnloadHooks gMapUnloadHooks;
MapLoadHooks gMapLoadHooks;
StartSlotHooks gStartSlotHooks;

namespace {

constexpr size_t kGridCells = static_cast<size_t>(cMapa::kMaxWidth) * cMapa::kMaxHeight;

} // namespace

void cMapa::BuildCornerNormalTable() {
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>((i >> 3) & 1), b = static_cast<float>((i >> 2) & 1);
    const float c = static_cast<float>((i >> 1) & 1), d = static_cast<float>(i & 1);
    const float lift = (i != 0) ? 8.0f * 0.75f : 0.0f;
    const float ha = 8 * a - lift, hb = 8 * b - lift, hc = 8 * c - lift, hd = 8 * d - lift;
    const Vector3 n1 = Vector3(8 * (ha - hc), 128, -8 * (ha + hc)).Normalized();
    const Vector3 n2 = Vector3(-8 * (hc + hd), 128, 8 * (hd - hc)).Normalized();
    const Vector3 n3 = Vector3(8 * (hb - hd), 128, 8 * (hb + hd)).Normalized();
    const Vector3 n4 = Vector3(8 * (ha + hb), 128, 8 * (hb - ha)).Normalized();
    CornerNormalTable[0 * 16 + i] = (n1 + n4).Normalized();
    CornerNormalTable[1 * 16 + i] = (n3 + n4).Normalized();
    CornerNormalTable[2 * 16 + i] = (n1 + n2).Normalized();
    CornerNormalTable[3 * 16 + i] = (n2 + n3).Normalized();
  }
}

void cMapa::InitMapWorkBuffers() {
  SightGrid = std::make_unique<uint16_t[]>(kGridCells);
  SenseGrid = std::make_unique<uint16_t[]>(kGridCells);
  BuildAreaGrid = std::make_unique<uint16_t[]>(kGridCells * 2);
  buildAreaColsUsed = kMaxWidth;
  buildAreaRowsUsed = kMaxHeight;
  for (ShotListBlock& block : shotBlocks)
    block = ShotListBlock();
  shotBlocksInUse = 0;
  OpenWaterDistanceGrid.reset();
  LandDistanceGrid.reset();
  SetAllExplored(0);
  BuildCornerNormalTable();
  gGame.PovoleneEfektyVSudu = 4095;
}

void cMapa::UnloadMap() {
  gGame.Timers.DeactivateAll();
  if (gWorld.stopNetworkOnUnload != 0)
    CallHook(gMapUnloadHooks.stopNetwork);
  else
    CallHook(gMapUnloadHooks.keepNetwork);
  CallHook(gMapUnloadHooks.clearReports);
  gGame.GameRunning = false;
  gGame.MapReady = false;
  gWorld.gameRunning = 0;
  OpenWaterDistanceGrid.reset();
  LandDistanceGrid.reset();
  gAiBaseClusters.Clear();
  ResetAiStampsForUnload();
  for (int i = 0; i < kBuckets; ++i) {
    soldierBuckets[i].clear();
    buildingBuckets[i].clear();
  }
  regionData.Reset();
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
  // The screen stays at full brightness until the next map fades in.
  gDarkening = 1.0f;
  gDarkeningChange = 0.0f;
  gWorld.lightSources.clear();
  CallHook(gMapUnloadHooks.clearTriggers);
  // Placed and looping sounds go; the music plays on.
  StopAllSounds(false);
  gGame.Pause();
  if (gDisplay.BackBuffer.surface)
    gDisplay.BackBuffer.FillRect(0, nullptr);
  gDisplay.FreeAllTiles();
  gDisplay.FreeSpareTiles();
  gWorld.objekty.RemoveAllUnits();
  ClearFogOfWar();
  gDisplay.UpdateCursor();
  gWorld.shots.RemoveAll();
  // Only the map's own columns hold anything: nothing writes a cell outside the map, and the
  // next load clears its own area before it reads.
  ClearCells(W);
  ClearShotBlocks();
  gWorld.cachedViewPosition[0] = gWorld.cachedViewPosition[1] = -999;
  for (int a = 0; a < cGame::kPlayerSlots; ++a)
    for (int b = 0; b < cGame::kPlayerSlots; ++b) {
      gGame.Relations[a][b] = a == b ? kRelationAllied : kRelationHostile;
      gGame.SharedVision[a][b] = gGame.MinimapSharing[a][b] = a != 0 && b != 0;
    }
  RuntimeSrand(12785);
  W = H = 0;
  for (int slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot)
    gWorld.objekty.units[slot].inUse = 0;
  gGame.TacticalGroups.clear();
  gGame.AffectorsPassCount = 0;
  gGame.AffectorsChanged = 0;
  CallHook(gMapUnloadHooks.clearTriggerQueue);
  ResetGameOwnedState();
}
