// The shared state of the benchmarks, checked and given back between them.
#include "globalstate.h"

#include "benchmarks.h"
#include "skip.h"

#include "Kelmarod/game.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapa.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "ai/astar.h"
#include "directx/display.h"
#include "fixtures/aiworld.h"
#include "fixtures/displaytest.h"
#include "fixtures/staggeredmap.h"
#include "fixtures/testmap.h"
#include "platform/clock.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace bench {
namespace {

// The clock source installed now; the system's when no one installed another.
bool CustomClockInstalled() {
  platform::ClockSource* current = platform::SetClockSource(nullptr);
  platform::ClockSource* system = platform::SetClockSource(current);
  return current != system;
}

// The benchmarks with a failed run, by the place in their code that opened the scope.
std::set<const void*> gFailedBenchmarks;

// A free slot that keeps an earlier unit's picture, position or facing: the next unit made in
// it without setting them all (a benchmark's scene) would be drawn or moved from there.
bool SlotKeepsEarlierUnit(int32_t slot) {
  const cUnit& unit = gWorld.objekty.units[slot];
  return unit.animation != nullptr || unit.cellX != 0 || unit.cellY != 0 || unit.direction != 0 ||
         unit.visibleFootprintCells != 0;
}

} // namespace

std::string GlobalStateLeftovers() {
  std::vector<const char*> left;
  if (gWorld.soldierListHead != nullptr)
    left.push_back("the soldier list is linked");
  if (gWorld.buildingListHead != nullptr)
    left.push_back("the building list is linked");
  for (int32_t slot = 0; slot < kUnitTableSlots; ++slot)
    if (fixtures::TestMap::SlotTaken(slot)) {
      left.push_back("unit slots are taken");
      break;
    }
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (unit.slotIndex != static_cast<uint32_t>(slot) || unit.netWord != static_cast<uint32_t>(slot)) {
      left.push_back("unit slots have other indices or network words");
      break;
    }
  }
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot)
    if (SlotKeepsEarlierUnit(slot)) {
      left.push_back("free unit slots keep an earlier unit's picture, position or facing");
      break;
    }
  if (gAStarNodePool.liveCount != 0)
    left.push_back("path search nodes are live");
  if (gWorld.shots.shots[0].next != &gWorld.shots.shots[0])
    left.push_back("shots are flying");
  if (std::any_of(std::begin(gCellPenaltyGrid), std::end(gCellPenaltyGrid), [](uint8_t cost) { return cost != 0; }))
    left.push_back("the path search's cell penalties are raised");
  if (gGame.Timers.Timers != nullptr || gGame.AffectorTimer)
    left.push_back("timers are listed");
  if (gWorld.mapa.W != 0 || gWorld.mapa.H != 0)
    left.push_back("the map has a size");
  if (gWorld.mapa.BuildAreaGrid)
    left.push_back("the map keeps a building-area grid");
  if (gGame.PersonTypes || gGame.BuildingTypes || gGame.Players || gGame.Towns || gGame.SpellTypes ||
      gGame.VlivTypes || gGame.ConsolePlayer != nullptr)
    left.push_back("the game object holds tables or players");
  if (gDisplay.DirectDraw || gDisplay.BackBuffer.surface)
    left.push_back("the display has a device");
  if (gWorld.orderTexture != nullptr || gWorld.rangeTexture != nullptr || gWorld.spellTexture != nullptr)
    left.push_back("the world holds the view's pictures");
  if (!gWorld.drawnUnits.empty() || !gWorld.drawnBuildings.empty())
    left.push_back("the world lists the sprites of an earlier frame");
  if (CustomClockInstalled())
    left.push_back("a clock source of a benchmark is installed");
  if (!gDataArchive.View().empty())
    left.push_back("archives are mounted");
  if (StartDirectory != WorkDirectory())
    left.push_back("the start directory is another");
  std::string text;
  for (const char* clause : left)
    text += (text.empty() ? "" : ", ") + std::string(clause);
  return text;
}

void ResetGlobalState() {
  // Shots and timers first: a timer leaving its list lets go of its unit.
  gWorld.shots.RemoveAll();
  gGame.Timers.DeactivateAll();
  gGame.Timers.AdvanceMsClock(0);
  gGame.Timers.AdvanceGameTime(0, 0);
  gGame.Timers.Calendar = gGame.Timers.MsClock = gGame.Timers.GameSecondClock = 0;
  gGame.Timers.CreatingLocalTimers = 0;
  for (GameTimer*& timer : gGame.ClockTimers)
    timer = nullptr;
  gGame.AffectorTimer = nullptr;
  gGameClock.now = 0;

  // The units, then what they point at: groups, deployers, tables and players.
  gGame.TacticalGroups.clear();
  gGame.AreaDeployers.clear();
  for (int32_t slot = 0; slot < kUnitTableSlots; ++slot)
    if (fixtures::TestMap::SlotTaken(slot) || (slot < cObjekty::kFirstProbeSlot && SlotKeepsEarlierUnit(slot)))
      fixtures::TestMap::GiveBackSlot(slot);
  // A slot's index and network word are its own number until a unit is made in it (the
  // probe slots' are 0).
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot) {
    cUnit& unit = gWorld.objekty.units[slot];
    unit.slotIndex = unit.netWord = static_cast<uint32_t>(slot);
  }
  gWorld.soldierListHead = gWorld.buildingListHead = nullptr;
  gWorld.freeSlotCursor = 0;
  fixtures::AiWorld::ResetAiGlobals();
  gGame.Overlay.Selection.clear();
  gGame.ConsolePlayer = nullptr;
  gGame.Players.reset();
  gGame.PlayerCount = 0;
  gGame.Towns.reset();
  gGame.TownCount = 0;
  gGame.PersonTypes.reset();
  gGame.PersonTypeCount = 0;
  gGame.BuildingTypes.reset();
  gGame.BuildingTypeCount = 0;
  gGame.SpellTypes.reset();
  gGame.SpellTypeCount = 0;
  gGame.VlivTypes.reset();
  gGame.VlivTypeCount = 0;
  gGame.AffectorsChanged = 0;
  gGame.AffectorsPassCount = 0;
  gGame.GameRunning = false;
  gWorld.gameRunning = 0;
  for (auto& row : gGame.Relations)
    for (int32_t& relation : row)
      relation = 0;
  gLocalComputerId = 0;

  // The map, its navigation data and the pictures the world holds, before the display that
  // made their textures goes.
  fixtures::NavProbes::ClearNavigation(gWorld.mapa.regionData);
  ClearPathSearchGrids();
  gWorld.mapa.Reset();
  gWorld.mapa.W = gWorld.mapa.H = 0;
  // The map's reset keeps its building-area grid, which an earlier world's claims fill: a new
  // program has none, and a world that makes none would save the earlier map's grid.
  gWorld.mapa.BuildAreaGrid.reset();
  gWorld.mapa.buildAreaColsUsed = cMapa::kMaxWidth;
  gWorld.mapa.buildAreaRowsUsed = cMapa::kMaxHeight;
  gWorld.mapa.MapRandom = MapRandomState();
  gWorld.mapHasWalls = 1;
  gMapServices = MapServices();
  // The sprites the last world frame drew point at the definitions' textures, and the next
  // scene's first idle pass tests the mouse against them before its own frame draws: they go
  // first, as when the world releases its resources.
  gWorld.drawnUnits.clear();
  gWorld.drawnBuildings.clear();
  for (sObjectDefinition& definition : gWorld.objekty.definitions)
    if (definition.id != 0 || definition.frames != nullptr || definition.heightGrid != nullptr) {
      definition.Release();
      definition = sObjectDefinition();
    }
  for (sEffectDefinition& definition : gWorld.efects.definitions)
    if (definition.Id != 0 || definition.loaded != 0)
      definition = sEffectDefinition();
  gWorld.littleMap.ReleaseAll();
  gWorld.littleMap.width = gWorld.littleMap.height = 0;
  gWorld.littleMap.scaledW = gWorld.littleMap.scaledH = 0;
  gWorld.terrainTextures.Release();
  // The view's pictures (the world's start made them) go with the display's textures.
  for (cTexture** picture : {&gWorld.orderTexture, &gWorld.rangeTexture, &gWorld.spellTexture})
    gDisplay.FreeOwnedTexture(*picture);
  gWorld.renderTarget.Release();
  gWorld.ReleaseMessageBuffers();
  ResetDisplay();
  gSoundOn = true;

  platform::SetClockSource(nullptr);
  gDataArchive.Close();
  CloseAllLogs();
  StartDirectory = WorkDirectory();
}

GlobalStateScope::GlobalStateScope(benchmark::State& state)
    : mState(state), mBenchmark(__builtin_return_address(0)) {
  if (gFailedBenchmarks.count(mBenchmark) != 0) {
    // Google Benchmark cannot sum up the repetitions of a benchmark whose first one failed and
    // later ones passed; the run fails as the earlier one did (and is not timed).
    state.SkipWithError("an earlier run of this benchmark (these or other arguments) failed");
    return;
  }
  const std::string left = GlobalStateLeftovers();
  if (left.empty())
    return;
  state.SkipWithError(("an earlier benchmark left the process changed: " + left).c_str());
  ResetGlobalState();
}

GlobalStateScope::~GlobalStateScope() {
  if (mState.error_occurred())
    gFailedBenchmarks.insert(mBenchmark);
  CountSkippedRun(mState);
  ResetGlobalState();
}

} // namespace bench
