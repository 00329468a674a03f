// The one list of the state a game owns beside the world's tables.
#include "Kelmarod/newgame.h"

#include "Kelmarod/game.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldupdate.h"
#include "ai/astar.h"
#include "ai/navupkeep.h"
#include "ai/pathpool.h"
#include "ai/tacinfo.h"
#include "ai/typeratings.h"

#include <algorithm>
#include <iterator>
#include <memory>

void ResetGameOwnedState() {
  cGame& game = gGame;
  // The ended timers of the last game leave the list (unless a timer pass runs, which removes
  // them itself), and the identities count on from the timers left.
  game.Timers.RemoveInactiveOutsidePass();
  game.Timers.RestartIdentities();
  // The calendar as the game tables' load leaves it: a saved game carries no calendar, so a load
  // would otherwise go on from the date of the game before it. (The clocks are the map load's and
  // the saved game's to set.)
  game.Timers.SetStartCalendar();
  // The tactical records are numbered from 1.
  ResetSerialCounter();
  // The last game's selection, command mode and gathering point: a right click of the new game
  // would otherwise still set the rally point of a building that is gone.
  game.Overlay.Clear();
  // The unit slots as a fresh process has them, their serials counting from 1 (the path probes'
  // slots keep theirs: the navigation data makes the probes again, and a saved game carries
  // their serials).
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot)
    gWorld.objekty.units[slot].ForgetSlotState();
  for (int32_t slot = cObjekty::kFirstProbeSlot; slot < kUnitTableSlots; ++slot) {
    cUnit& probe = gWorld.objekty.units[slot];
    probe.randomSeed = probe.initialSeed;
    probe.ForgetUnsavedMarks();
  }
  // The map's own generator (felled trees' stumps, the containers' outcomes).
  gWorld.mapa.MapRandom.current = gWorld.mapa.MapRandom.initial;
  // The world update count and the computer players' tick.
  gWorld.gameStep = 0;
  gWorld.worldTickCount = 0;
  game.AiTickCounter = 0;
  // The unit effects' next repair of buildings (a game-second time; not saved).
  game.NextBuildingRepairTime = 0;
  // The navigation upkeep: the regions' refresh ticks (the navigation data carries none; a map's
  // data and a saved game's bring their routes with ticks of 0), the tick of its last full
  // rebuild and the refreshes since.
  for (sNavRegion& region : gWorld.mapa.regionData.regions)
    region.refreshTick = 0;
  gNavRebuildMark = 0;
  gNavRouteSearchCount = 0;
  // The creation requests of the last game, not yet carried out: they are not this game's (a saved
  // game brings its own with its continuation).
  gPendingNetCreations.clear();
  gNetCreationsByComputer.clear();
  // The computer players' planner: the economy pass's housing wish.
  AiHousingWanted = false;
  // The workers' learnt path costs of cells and the search's cost grid.
  ClearPathSearchGrids();
  // The idle search objects the last game's units gave back: each keeps the footprint masks and
  // settings of its last user for the next (a saved game brings its own).
  gPathObjectPool.Clear();
  // The navigation upkeep's route search object as a fresh process has it: it keeps its masks,
  // settings and cell bitmap (sized for the last map) from one search to the next.
  cAStar& routeSearch = gWorld.mapa.regionData.search;
  std::destroy_at(&routeSearch);
  std::construct_at(&routeSearch);
  gWorld.mapa.regionData.routeSearchState = cAStar::kIdle;
  // The path searches' share of an update and the frame rates it follows.
  gPathSliceFactor = kStartPathSliceFactor;
  std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 0.0f);
}
